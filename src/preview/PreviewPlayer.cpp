#include "preview/PreviewPlayer.h"

namespace preview {

PreviewPlayer::PreviewPlayer(QObject* parent) : QObject(parent) {
    // Each event is posted with the serial it belongs to and checked again on arrival: the user may have
    // opened another file in between.
    player_.OnFileOpen = [this](std::uint64_t serial, const media::FileOpenInfo& info) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, info] {
                if (serial == player_.Serial())
                    emit fileOpened(info);
            },
            Qt::QueuedConnection);
    };
    player_.OnPosition = [this](std::uint64_t serial, std::int64_t pts) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, pts] {
                if (serial == player_.Serial() && player_.IsOpen())
                    emit position(pts);
            },
            Qt::QueuedConnection);
    };
    player_.OnState = [this](std::uint64_t serial, media::PlayState state) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, state] {
                if (state == media::PlayState::psStop || (serial == player_.Serial() && player_.IsOpen()))
                    emit stateChanged(state);
            },
            Qt::QueuedConnection);
    };
}

PreviewPlayer::~PreviewPlayer() {
    // The threads end first; what they post to this object afterwards is dropped with it.
    player_.Stop();
}

} // namespace preview
