#pragma once

#include "MediaFixtures.h"

#include <string>

// A source with a picture subtitle track, which the ffmpeg command line cannot make from text: the track is
// encoded here with libavcodec's DVD subtitle encoder. Link FFmpeg's libraries (quorvel_media) to use it.
namespace fixtures {

// Where the subtitle's block lies on the 352x288 picture.
struct SubtitleBlock {
    static constexpr int Left = 96, Top = 200, Width = 160, Height = 48;
};

// 3 s of 352x288 MPEG-2 video at 25 fps on a dark picture, 48 kHz stereo MP2 sound, and one English
// dvd_subtitle track (stream 2) whose only subtitle, from 1.0 s to 2.0 s, is an opaque white block at
// SubtitleBlock, in Matroska.
std::string dvdSubtitleSource();

// The picture shown at `milliseconds` with the first subtitle track drawn over the first video track, as the
// ffmpeg command line overlays it.
Picture overlaidFrame(const std::string& path, int milliseconds);

} // namespace fixtures
