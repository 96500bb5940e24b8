#pragma once

namespace installation {

// Lets the window system fall back to no display at all, so a display that cannot be reached never stops
// the program before it has done its work; it then shows no window. A platform already chosen through
// QT_QPA_PLATFORM stays. Call before the application object is made.
void allowRunningWithoutDisplay();

} // namespace installation
