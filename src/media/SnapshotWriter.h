#pragma once

#include "media/RgbImage.h"

#include <string>

namespace media {

// The picture formats of a snapshot, in the order the preferences list them.
enum class SnapshotFormat { Jpeg = 0, Bmp = 1, Tga = 2, Tiff = 3, Gif = 4, Png = 5 };

// Writes one picture as an image file with FFmpeg's image encoders: JPEG at the best quality JPEG has,
// BMP, TGA, TIFF with LZW compression, GIF with a palette made for the picture, PNG with Paeth prediction
// at the highest compression.
class SnapshotWriter {
public:
    // The file appears whole or not at all: it is written under a temporary name in the same folder and
    // renamed, replacing a file of that name. False with LastErrorMessage() when there is no picture, the
    // folder is missing or refuses the file, or encoding fails.
    bool Write(const RgbImage& picture, SnapshotFormat format, const std::string& path);
    const std::string& LastErrorMessage() const { return lastError_; }

private:
    std::string lastError_;
};

} // namespace media
