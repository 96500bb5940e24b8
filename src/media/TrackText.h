#pragma once

#include "media/Tracks.h"

#include <string>

namespace media {

// How the tracks of a source are written out for people: quorvel-cli's listing and the information window
// share these words.

// "video", "audio", "subtitle", "cover art", "other".
const char* TrackKindName(TrackKind kind);

// What sets the track apart beyond its codec: "320x240" for video and cover art; "2 channels, 48000 Hz"
// and the bit rate ("96 kb/s") when known for audio; "text" or "bitmap" for subtitles; empty otherwise.
std::string TrackDetails(const TrackInfo& track);

// "default" and "forced" as the track is marked, joined by ", "; empty when neither.
std::string TrackFlags(const TrackInfo& track);

// A value taken from a file (a title, a tag), in double quotes, with backslash and quote escaped and every
// character that could break or disguise a line (control, line and paragraph separators, direction
// marks) written as an escape: \n, \r, \t, \xNN for other bytes below 0x80 and broken UTF-8, \uNNNN above.
std::string QuotedText(const std::string& utf8);

// The value as it is when it reads safely on a line of its own (nothing escaped, no spaces at either end,
// no quote at the start), else QuotedText.
std::string PlainText(const std::string& utf8);

} // namespace media
