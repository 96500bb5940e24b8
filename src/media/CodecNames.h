#pragma once

#include <string>

namespace media {

// Encoder and preset names of older FFmpeg releases, as callers still use them, mapped to today's.
// Names not in the table are returned unchanged.
std::string translateEncoderName(const std::string& name);
std::string translatePresetName(const std::string& name);

} // namespace media
