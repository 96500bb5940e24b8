#!/usr/bin/env bash
# Takes the help manual's pictures from the program's real windows on a virtual display and writes them to
# assets/help/images/. Run it after changing a window the manual shows, look at the pictures, commit them.
# Extra arguments go to quorvel-helpshots (see its --help; --list names the pictures).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEL_BUILD_DIR:-$root/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target quorvel-helpshots

# Always the same program folder, so the paths the pictures show do not change from one run to the next.
work="${TMPDIR:-/tmp}/quorvel"
rm -rf "$work"
trap 'rm -rf "$work"' EXIT

QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  "$build/tools/helpshots/quorvel-helpshots" --out "$root/assets/help/images" --program-dir "$work" "$@"
