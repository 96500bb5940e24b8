#!/usr/bin/env bash
# Installs what is needed, then configures and builds Quorvel into build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUORVEL_CMAKE_ARGS:-}
cmake --build "$root/build" --parallel "$(nproc)"
