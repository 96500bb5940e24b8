#pragma once

#include <QString>

namespace platform {

// Plays a WAVE file without waiting for it; a file or sound device that fails is passed over silently.
void playSoundAsync(const QString& path);

} // namespace platform
