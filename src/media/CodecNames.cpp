#include "media/CodecNames.h"

#include <array>

namespace media {

namespace {

struct Rename {
    bool preset;
    const char* from;
    const char* to;
};

// The one table of renamed names; everything else ("libx264", "libmp3lame", "wmav2", muxer "psp", ...)
// kept its name.
constexpr std::array renames{
    Rename{false, "libfaac", "aac"},
    Rename{true, "libx264-default", "medium"},
};

std::string translate(bool preset, const std::string& name) {
    for (const auto& r : renames)
        if (r.preset == preset && name == r.from)
            return r.to;
    return name;
}

} // namespace

std::string translateEncoderName(const std::string& name) {
    return translate(false, name);
}
std::string translatePresetName(const std::string& name) {
    return translate(true, name);
}

} // namespace media
