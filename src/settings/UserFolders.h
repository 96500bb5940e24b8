#pragma once

#include <QString>

namespace settings {

// The user's folders as the freedesktop.org base directory and user directory rules name them. Each is
// absolute and without a trailing "/"; a relative setting is ignored, as the rules say.

// $XDG_CONFIG_HOME, else ~/.config.
QString userConfigHome();
// $XDG_CACHE_HOME, else ~/.cache.
QString userCacheHome();
// The videos folder: $XDG_VIDEOS_DIR, else XDG_VIDEOS_DIR in user-dirs.dirs of the config home, else
// ~/Videos.
QString userVideosFolder();
// The pictures folder, found the same way through XDG_PICTURES_DIR, else ~/Pictures.
QString userPicturesFolder();

} // namespace settings
