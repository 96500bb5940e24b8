#pragma once

#include "ProfileIcons.h"

#include <vector>

namespace assetgen {

// The program's other pictures: splash, profile bar, list and menu icons, buttons, tray and program icons.
std::vector<NamedImage> artwork();
// The program icon, `size` pixels square.
QImage appIcon(int size);

} // namespace assetgen
