#include "editing/SourceFrames.h"

#include "media/Probe.h"

namespace editing {

namespace {

// Decoding tries of one tick at the end of the source, rewinding between them; the next tick tries again,
// so a source that cannot be rewound costs a few failed reads per tick and no more.
constexpr int LoopTries = 8;

} // namespace

SourceFrames::SourceFrames() : probe_(std::make_unique<media::Probe>()) {}

SourceFrames::~SourceFrames() = default;

bool SourceFrames::open(const QString& file) {
    close();
    const bool ok = probe_->Open(file.toStdString()) && probe_->VideoStreamCount() > 0 &&
                    probe_->DecodeNextVideoFrame() && takeFrame() && probe_->DecodeNextVideoFrame();
    if (!ok)
        close();
    return ok;
}

void SourceFrames::close() {
    probe_->Close();
    frame_ = QImage();
}

bool SourceFrames::takeFrame() {
    media::RgbImage rgb;
    if (!probe_->CopyFrameRgb(rgb) || rgb.empty())
        return false;
    if (!frame_.isNull() && (rgb.Width != frame_.width() || rgb.Height != frame_.height()))
        return false;
    frame_ = QImage(rgb.Pixels.data(), rgb.Width, rgb.Height, rgb.Stride, QImage::Format_RGB888).copy();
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
    if (frame_.isNull())
        return false;
    const bool shown = decodeLooping() && takeFrame();
    decodeLooping();
    return shown;
}

} // namespace editing
