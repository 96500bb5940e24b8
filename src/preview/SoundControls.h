#pragma once

#include <QLabel>

#include <functional>

class QSlider;

namespace preview {

// The loudspeaker of a player's controls: two pictures in one place, "on" shown at first. A click on the
// one shown swaps them and reports whether the sound is now muted.
struct SoundToggle {
    QLabel* on = nullptr;
    QLabel* off = nullptr;
};
SoundToggle makeSoundToggle(QWidget* parent, std::function<void(bool muted)> changed);

// The volume track bar SOUND_VOL: 0 … 128, at 128, disabled until a file is open.
QSlider* makeVolumeBar(QWidget* parent);

} // namespace preview
