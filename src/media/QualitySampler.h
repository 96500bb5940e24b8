#pragma once

#include "media/ConverterOptions.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace media {

// What short sample encodes tell of an output at a constant quality.
struct QualitySample {
    // Bits per second of the output's video over its whole length; 0 when unknown.
    std::int64_t videoBitRate = 0;
    // Stopped by the caller before the samples were in.
    bool cancelled = false;
    // Why nothing could be measured, in words for the log; empty otherwise.
    std::string error;
};

// Estimates the video bit rate of converting `input` with `output` (its OutputPath names the container;
// nothing is written there) at a constant quality: a short source is encoded whole, a longer one as three
// samples of two seconds at a sixth, a half and five sixths of the converted part, with the output's own
// settings, without sound. Each sample starts on a key picture, which a whole encode has only every few
// seconds: the key pictures are counted apart and scaled by the encoder's own interval, the others by their
// number. Runs on the caller's thread and returns early once `cancel` is set. The samples are written to
// `scratchFolder` and removed.
QualitySample sampleQuality(const TInputOptions& input, const TOutputOptions& output,
                            const std::string& scratchFolder, const std::atomic<bool>& cancel);

} // namespace media
