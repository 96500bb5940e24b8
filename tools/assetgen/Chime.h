#pragma once

#include <string>

namespace assetgen {

// Writes the completion sound: a short rising three-note chime, 44100 Hz, 16-bit stereo PCM in a RIFF WAVE
// file. Returns an empty string on success, otherwise what went wrong.
std::string writeChime(const std::string& path);

} // namespace assetgen
