#pragma once

#include "media/RgbImage.h"

#include <QImage>
#include <QString>

#include <memory>

namespace media {
class Probe;
}

namespace editing {

// Two pictures used in turn: a view keeps the one it was given, and the next is written into the other, so
// a playing preview allocates nothing per frame.
class PictureTurns {
public:
    // The other picture, made this size and owned here alone, to be written and handed out.
    QImage& next(int width, int height);
    const QImage& current() const { return images_[current_]; }
    void clear();

private:
    QImage images_[2];
    int current_ = 0;
};

// The source that the crop and effect windows play in their left view, read by a probe of its own: two
// frames a timer tick, from the start again at its end.
class SourceFrames {
public:
    SourceFrames();
    ~SourceFrames();

    // Opens the file and decodes its first frame and the one after it. False when it has no picture or
    // fewer than two frames.
    bool open(const QString& file);
    void close();
    bool isOpen() const { return !frame().isNull(); }

    // One tick: the next frame becomes the current one and the frame after it is passed over. False, the
    // current frame kept, when no frame decodes even from the start again, or the frame has another size
    // than the first: the windows' edits are in the first frame's pixels.
    bool tick();

    // The current frame, RGB888; null while closed.
    const QImage& frame() const { return frames_.current(); }

private:
    bool decodeLooping();
    bool takeFrame();

    std::unique_ptr<media::Probe> probe_;
    media::RgbImage rgb_;
    PictureTurns frames_;
};

} // namespace editing
