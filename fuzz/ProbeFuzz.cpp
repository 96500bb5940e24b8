/*
 * Takes each input through opening, describing, decoding and rewinding in that order, and stops at
 * once if the file is refused.
 */
#include "FuzzFiles.h"
#include "media/LibraryCheck.h"
#include "media/Probe.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    media::quietLibraryLog();
    return 0;
}

// Open, describe and read a few frames of any bytes, as adding a file and showing its preview does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzfiles::write("input.mp4", data, size);
    media::Probe probe;
    if (!probe.Open(path)) {
        fuzzfiles::require(!probe.LastErrorMessage().empty(), "a refused file says why");
        return 0;
    }
    fuzzfiles::require(!probe.InfoText().empty(), "an opened file is described");
    media::RgbImage picture;
    // Eight frames at most keep a long input short; the first failed decode ends the loop too.
    for (int i = 0; i < 8 && probe.DecodeNextVideoFrame(); ++i) {
        // A failed copy is accepted. A copied picture needs three bytes per pixel in each row, so
        // a width of 64 asks for a stride of at least 192.
        if (probe.CopyFrameRgb(picture))
            fuzzfiles::require(!picture.empty() && picture.Stride >= picture.Width * 3 &&
                                   picture.Pixels.size() >=
                                       std::size_t(picture.Stride) * std::size_t(picture.Height),
                               "a picture holds its rows");
    }
    if (probe.SeekToStart())
        probe.DecodeNextVideoFrame();
    return 0;
}
