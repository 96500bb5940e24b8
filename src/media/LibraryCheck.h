#pragma once

#include <string>
#include <vector>

namespace media {

// What the converter, player and probe need from the FFmpeg libraries found at run time.
struct LibraryRequirements {
    std::vector<std::string> encoders;
    std::vector<std::string> muxers;
};

// True when the libraries are loaded and every named encoder and muxer exists;
// otherwise false with the missing names in `missing`.
bool librariesLoaded(const LibraryRequirements& needs, std::string* missing = nullptr);

// The libraries' own messages below warnings (encoder statistics and the like) stay quiet.
void quietLibraryLog();

// Library versions as text, for logs.
std::string libraryVersions();

} // namespace media
