#!/usr/bin/env bash
# Set-up, build, then run the whole test suite (no display needed: tests use the offscreen platform).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure --timeout 900 -j "$(nproc)"
