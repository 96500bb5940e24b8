#!/usr/bin/env bash
# Builds the Debian package quorvel_<version>_<arch>.deb into build/deb/ with CPack: the program in
# /usr/lib/quorvel, quorvel and quorvel-cli on the PATH, the menu entry, icons, AppStream metadata and manual
# pages, with Depends worked out from the programs' libraries by dpkg-shlibdeps. Install it with
#   sudo apt install ./build/deb/quorvel_<version>_<arch>.deb
# QUORVEL_BUILD_DIR names another build tree than build/; the path of the package is printed last.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUORVEL_CMAKE_ARGS:-}
fi
cmake --build "$build" --parallel "$(nproc)" --target quorvel quorvel-cli quorvel_runtime_files \
  quorvel_package_files
(cd "$build" && cpack --config CPackConfig.cmake)
ls "$build"/deb/quorvel_*.deb
