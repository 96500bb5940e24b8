#pragma once

#include <string>

namespace media {
class Probe;
}

namespace cli {

// What `info` prints after the probe's own text: every track by the number the track options take (its
// stream index), then the chapters and the file's tags, each section left out when empty. Lines end in
// "\n"; values taken from the file are escaped so none can break a line.
//   Tracks:
//     0: video h264, 320x240
//     1: audio aac, 2 channels, 48000 Hz, eng, "English", default
//     3: subtitle subrip (text), eng
//   Chapters:
//     1: 00:00:00.000 - 00:00:01.500 "Opening"
//   Tags:
//     title: Tracks Test
std::string trackListing(const media::Probe& probe);

} // namespace cli
