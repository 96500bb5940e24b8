#!/usr/bin/env bash
# Installs the built Quorvel into FOLDER and registers its desktop-menu entry and icon for the user.
#   bash scripts/install.sh FOLDER
# Build first (scripts/build.sh); QUORVEL_BUILD_DIR names another build tree than build/.
# Remove it again with FOLDER/Uninstall.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEL_BUILD_DIR:-$root/build}"

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: bash scripts/install.sh FOLDER" >&2
  exit 2
fi
if [ ! -x "$build/bin/quorvel" ]; then
  echo "install.sh: $build holds no build of Quorvel; run scripts/build.sh first" >&2
  exit 1
fi
case "$1" in
  *$'\n'*) echo "install.sh: a folder name with a line break cannot go into a desktop entry" >&2; exit 1 ;;
esac
mkdir -p "$1"
folder="$(cd "$1" && pwd)"

cmake --install "$build" --prefix "$folder" --strip

# The desktop entry starts the installed program from its folder. Exec quotes the path: inside the quotes
# \ " ` $ take a backslash, then every backslash of the value is doubled, and % is written %%.
data="${XDG_DATA_HOME:-}"
case "$data" in /*) ;; *) data="$HOME/.local/share" ;; esac
program="$folder/quorvel"
quoted="${program//\\/\\\\}"
quoted="${quoted//\"/\\\"}"
quoted="${quoted//\`/\\\`}"
quoted="${quoted//\$/\\\$}"
exec_value="\"$quoted\""
exec_value="${exec_value//\\/\\\\}"
exec_value="${exec_value//%/%%}"
path_value="${folder//\\/\\\\}"

mkdir -p "$data/applications" "$data/icons/hicolor/128x128/apps"
cp "$folder/quorvel.png" "$data/icons/hicolor/128x128/apps/quorvel.png"
entry="$data/applications/quorvel.desktop"
cat > "$entry.new" <<ENTRY
[Desktop Entry]
Type=Application
Name=Quorvel
GenericName=Video Converter
Comment=Convert video and audio files for devices and formats
Exec=$exec_value
Path=$path_value
Icon=quorvel
Terminal=false
Categories=AudioVideo;Video;AudioVideoEditing;
ENTRY
mv "$entry.new" "$entry"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data/applications" || true
fi
echo "Quorvel installed in $folder; desktop entry $entry"
