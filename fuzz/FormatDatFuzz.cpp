#include "profiles/FormatDatReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto formats =
            profiles::readFormatDat(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        (void)formats;
    } catch (const profiles::FormatDatError&) {
        // A catalogue that breaks the grammar is refused as a whole; that is the wanted outcome.
    }
    return 0;
}
