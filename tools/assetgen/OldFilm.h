#pragma once

#include <string>

namespace assetgen {

// Encodes the old film texture clip: three seconds of grainy, flickering sepia with scratches and dust,
// MPEG-4 video in an AVI container whatever the file's extension. The same seed gives the same file.
// Returns an empty string on success, otherwise what went wrong.
std::string writeOldFilm(const std::string& path);

} // namespace assetgen
