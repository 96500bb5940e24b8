#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// The readers under test take a path, so each input goes through a file in a folder of this process's own.
namespace fuzzfiles {

inline const std::string& folder() {
    // Never destroyed, since the exit handler still reads it.
    static const std::string& dir = *new std::string([] {
        std::string pattern = "/tmp/quorvel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        // libFuzzer ends a bounded run with exit(), so the folder goes with it.
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return pattern;
    }());
    return dir;
}

inline std::string write(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = folder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

// A broken promise of the code under test: libFuzzer keeps the input that made it.
inline void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

} // namespace fuzzfiles
