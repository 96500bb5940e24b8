#pragma once

#include "media/Player.h"

#include <QObject>

namespace preview {

// The program's one player, with its events carried to the user-interface thread. Events of a file that
// has since been closed are dropped, except the stop itself.
class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    explicit PreviewPlayer(QObject* parent = nullptr);
    ~PreviewPlayer() override;

    media::Player& player() { return player_; }
    const media::Player& player() const { return player_; }

signals:
    void fileOpened(const media::FileOpenInfo& info);
    void position(qint64 pts);
    void stateChanged(media::PlayState state);

private:
    media::Player player_;
};

} // namespace preview

Q_DECLARE_METATYPE(media::FileOpenInfo)
Q_DECLARE_METATYPE(media::PlayState)
