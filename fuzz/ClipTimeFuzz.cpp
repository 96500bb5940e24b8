#include "FuzzFiles.h"
#include "editing/ClipRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::int64_t t = editing::ParseClipTime(text);
    fuzzfiles::require(t >= -1, "a time is -1 or not negative");
    // What the window shows must read back as the same time, cut to the millisecond; past some
    // thirty years the hours alone no longer fit a double exactly.
    if (t >= 0 && t <= 1'000'000'000'000'000) {
        const std::int64_t shown = editing::ParseClipTime(editing::FormatClipTime(t));
        fuzzfiles::require(shown == t / 1000 * 1000, "a shown time reads back");
    }
    return 0;
}
