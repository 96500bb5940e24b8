/*
 * Builds the mute toggle and volume bar for a player's controls. Neither knows the player: the
 * toggle reports through the given callback, and the caller connects the bar's signal.
 */
#include "preview/SoundControls.h"

#include <QMouseEvent>
#include <QSlider>

namespace preview {

namespace {

class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    // Reacts to the left button's release; a label without a callback ignores it.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onClick)
            onClick();
    }
};

} // namespace

SoundToggle makeSoundToggle(QWidget* parent, std::function<void(bool muted)> changed) {
    auto* on = new ClickLabel(parent);
    auto* off = new ClickLabel(parent);
    on->setObjectName(QStringLiteral("SOUND_ON"));
    off->setObjectName(QStringLiteral("SOUND_OFF"));
    on->setPixmap(QPixmap(QStringLiteral(":/images/sound_on.png")));
    off->setPixmap(QPixmap(QStringLiteral(":/images/sound_off.png")));
    on->setToolTip(QStringLiteral("Mute"));
    off->setToolTip(QStringLiteral("Sound on"));
    off->setVisible(false);
    // The shown picture is hidden before the other appears, so the two never take up space
    // together. The callback runs last and must not be empty, as calling an empty std::function
    // throws.
    on->onClick = [on, off, changed] {
        on->setVisible(false);
        off->setVisible(true);
        changed(true);
    };
    off->onClick = [on, off, changed] {
        off->setVisible(false);
        on->setVisible(true);
        changed(false);
    };
    return {on, off};
}

QSlider* makeVolumeBar(QWidget* parent) {
    auto* volume = new QSlider(Qt::Horizontal, parent);
    volume->setObjectName(QStringLiteral("SOUND_VOL"));
    volume->setRange(0, 128);
    // Set before the caller can connect, so this starting value reaches no handler.
    volume->setValue(128);
    volume->setEnabled(false);
    return volume;
}

} // namespace preview
