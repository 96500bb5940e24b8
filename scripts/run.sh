#!/usr/bin/env bash
# Set-up, build, then start Quorvel from the build tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
exec "$root/build/bin/quorvel" "$@"
