/*
 * Reads a video for a looping preview. open() takes frame 0 and decodes frame 1 unseen; each tick
 * then copies one frame and decodes another past it, so a source gives 0, 2, 4 and so on. A copied
 * frame goes from the probe through rgb_ into whichever of the two pictures is not current.
 */
#include "editing/SourceFrames.h"

#include "media/Probe.h"
#include "settings/FileNames.h"

#include <cstring>

namespace editing {

namespace {

// Decoding tries of one tick at the end of the source, rewinding between them; the next tick tries again,
// so a source that cannot be rewound costs a few failed reads per tick and no more.
constexpr int LoopTries = 8;

} // namespace

QImage& PictureTurns::next(int width, int height) {
    current_ ^= 1;
    QImage& image = images_[current_];
    // A picture whose pixels a view still shares is replaced, not written: scanLine() would first
    // copy the old pixels for nothing.
    if (image.width() != width || image.height() != height || !image.isDetached())
        image = QImage(width, height, QImage::Format_RGB888);
    return image;
}

void PictureTurns::clear() {
    images_[0] = QImage();
    images_[1] = QImage();
}

SourceFrames::SourceFrames() : probe_(std::make_unique<media::Probe>()) {}

SourceFrames::~SourceFrames() = default;

bool SourceFrames::open(const QString& file) {
    close();
    const bool ok = probe_->Open(settings::fileNameStd(file)) && probe_->VideoStreamCount() > 0 &&
                    probe_->DecodeNextVideoFrame() && takeFrame() && probe_->DecodeNextVideoFrame();
    if (!ok)
        close();
    return ok;
}

void SourceFrames::close() {
    probe_->Close();
    frames_.clear();
}

bool SourceFrames::takeFrame() {
    if (!probe_->CopyFrameRgb(rgb_) || rgb_.empty())
        return false;
    const QImage& shown = frame();
    if (!shown.isNull() && (rgb_.Width != shown.width() || rgb_.Height != shown.height()))
        return false;
    QImage& next = frames_.next(rgb_.Width, rgb_.Height);
    // Row by row, as QImage pads its lines to four bytes: a width of 5 has 15 bytes in a line of
    // 16.
    for (int y = 0; y < rgb_.Height; ++y)
        std::memcpy(next.scanLine(y), rgb_.pixel(0, y), std::size_t(rgb_.Width) * 3);
    return true;
}

bool SourceFrames::decodeLooping() {
    if (probe_->DecodeNextVideoFrame())
        return true;
    for (int tries = 0; tries < LoopTries; ++tries) {
        if (probe_->EndOfStream() && !probe_->SeekToStart())
            return false;
        if (probe_->DecodeNextVideoFrame())
            return true;
    }
    return false;
}

bool SourceFrames::tick() {
    if (!isOpen())
        return false;
    const bool shown = decodeLooping() && takeFrame();
    // Its result does not count: the frame to show has already been taken.
    decodeLooping();
    return shown;
}

} // namespace editing
