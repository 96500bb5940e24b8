#pragma once

#include <cstdint>
#include <string>

namespace media {

// How an output is fitted under a size limit: the sound and the container take their share first, the picture
// gets the rest.

// What a container adds to the packets it holds: a share of everything, bytes per packet, and bytes once.
struct ContainerCost {
    double share = 0;
    int perPacket = 0;
    int fixed = 0;
};
ContainerCost containerCost(const std::string& muxerName);

struct SizeBudgetInput {
    std::int64_t limit = 0;
    // Microseconds of output.
    std::int64_t duration = 0;
    // All sound tracks together, bits per second, and their packets per second.
    std::int64_t audioBitRate = 0;
    double audioPackets = 0;
    // Bytes that do not grow with the length (a cover picture).
    std::int64_t extraBytes = 0;
    double frameRate = 25;
    bool video = true;
    std::string container;
};

struct SizeBudget {
    // Bits per second for the picture; 0 when the limit is too small.
    std::int64_t videoBitRate = 0;
    // The smallest limit that can work, bytes.
    std::int64_t smallest = 0;
    // The sound and the container alone, bytes.
    std::int64_t fixedBytes = 0;
};

// Part of the limit aimed at, so that an encoder's usual miss stays below the limit.
constexpr double kSizeAim = 0.97;
// The least picture bit rate a limit must leave.
constexpr std::int64_t kLeastVideoBitRate = 24000;

SizeBudget sizeBudget(const SizeBudgetInput& in);

// "25.00 MB", a megabyte being 1,000,000 bytes, as the job list counts them.
std::string megabytesText(std::int64_t bytes);

// "Pass 1 of 2", "Pass 2 of 2", and for a pass beyond those planned "Pass 3 (smaller)" or, when the one
// before fell well short of the limit, "Pass 3 (larger)".
std::string passName(int pass, int passes, bool larger = false);

// The encoder can take its rate from an analysis pass before (x264, x265, VPx, AV1 through libaom, Theora,
// Xvid and FFmpeg's own MPEG family).
bool twoPassEncoder(const std::string& encoderName);

} // namespace media
