#include "media/SizeFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace media {

ContainerCost containerCost(const std::string& m) {
    auto is = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return m == n; });
    };
    // Index entries and block headers per packet; transport streams cut everything into 188-byte packets and
    // pad the end of each frame; program streams add a pack header to every 2 KB.
    if (is({"mp4", "mov", "3gp", "3g2", "psp", "ipod", "ismv", "f4v"}))
        return {0.0, 14, 8000};
    if (is({"matroska", "webm"}))
        return {0.0, 14, 8000};
    if (is({"avi"}))
        return {0.0, 26, 12000};
    if (is({"flv"}))
        return {0.0, 20, 4000};
    if (is({"mpegts"}))
        return {0.025, 110, 4000};
    if (is({"mpeg", "vob", "dvd", "svcd", "vcd"}))
        return {0.02, 30, 4000};
    if (is({"asf", "asf_stream"}))
        return {0.04, 20, 8000};
    if (is({"ogg"}))
        return {0.01, 10, 8000};
    return {0.03, 30, 8000};
}

SizeBudget sizeBudget(const SizeBudgetInput& in) {
    SizeBudget b;
    const double seconds = std::max<double>(0, double(in.duration) / 1e6);
    const ContainerCost cost = containerCost(in.container);
    const double packets = seconds * ((in.video ? in.frameRate : 0) + in.audioPackets);
    const double audio = seconds * double(in.audioBitRate) / 8;
    // The container's share applies to the picture too: it is counted on the whole aim.
    const double fixed = audio + packets * cost.perPacket + cost.fixed + double(in.extraBytes);
    b.fixedBytes = std::int64_t(std::ceil(fixed / (1 - cost.share)));
    const double least = in.video ? seconds * double(kLeastVideoBitRate) / 8 : 0;
    const double smallest = (fixed + least) / (1 - cost.share) / kSizeAim;
    // Rounded up to what the size field shows, so that the number given is one that works.
    b.smallest = std::int64_t(std::ceil(smallest / 10000) * 10000);
    if (!in.video || seconds <= 0 || double(in.limit) < smallest)
        return b;
    const double videoBytes = double(in.limit) * kSizeAim * (1 - cost.share) - fixed;
    b.videoBitRate = std::max(kLeastVideoBitRate, std::int64_t(videoBytes * 8 / seconds));
    return b;
}

std::string megabytesText(std::int64_t bytes) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f MB", double(bytes) / 1e6);
    return buf;
}

std::string passName(int pass, int passes, bool larger) {
    if (pass > passes)
        return "Pass " + std::to_string(pass) + (larger ? " (larger)" : " (smaller)");
    return "Pass " + std::to_string(pass) + " of " + std::to_string(passes);
}

bool twoPassEncoder(const std::string& e) {
    for (const char* name :
         {"libx264", "libx265",    "libvpx",     "libvpx-vp9", "libaom-av1", "libtheora", "libxvid",
          "mpeg4",   "mpeg1video", "mpeg2video", "msmpeg4",    "msmpeg4v2",  "msmpeg4v3", "wmv1",
          "wmv2",    "flv",        "h263",       "h263p",      "rv10",       "rv20"})
        if (e == name)
            return true;
    return false;
}

} // namespace media
