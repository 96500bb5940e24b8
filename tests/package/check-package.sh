#!/usr/bin/env bash
# Builds the Debian package from the build tree BUILD with CPack, into a folder of its own, and checks it: the
# files it installs and those it leaves out, its control fields and Depends, the menu entry, the AppStream
# metadata, the manual pages, quorvel-cli started through its link on the PATH, and lintian's verdict.
#   check-package.sh BUILD
# Ends with 77 (skipped) where the Debian tools are missing.
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

(cd "$build" && cpack --config CPackConfig.cmake -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$work"/out/quorvel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls -R "$work/out"; echo "FAIL: no single quorvel_*.deb"; exit 1; }
deb=${debs[0]}
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "quorvel_$(dpkg-deb -f "$deb" Version)_$arch.deb" ] || fail "file name $(basename "$deb")"

# What it installs, and what belongs only to a self-contained folder.
dpkg-deb -c "$deb" | awk '{ name = $6; if ($7 == "->") name = name " -> " $8; print name }' >"$work/files"
program=./usr/lib/quorvel
for want in "$program/quorvel" "$program/quorvel-cli" "$program/format.dat" "$program/Complete.wav" \
  "$program/data/oldfilm.dat" "$program/help/index.html" "$program/packaged" \
  "./usr/bin/quorvel -> ../lib/quorvel/quorvel" "./usr/bin/quorvel-cli -> ../lib/quorvel/quorvel-cli" \
  ./usr/share/applications/org.quorvel.Quorvel.desktop ./usr/share/metainfo/org.quorvel.Quorvel.metainfo.xml \
  ./usr/share/icons/hicolor/16x16/apps/org.quorvel.Quorvel.png \
  ./usr/share/icons/hicolor/48x48/apps/org.quorvel.Quorvel.png \
  ./usr/share/icons/hicolor/256x256/apps/org.quorvel.Quorvel.png \
  ./usr/share/man/man1/quorvel.1.gz ./usr/share/man/man1/quorvel-cli.1.gz \
  ./usr/share/bash-completion/completions/quorvel-cli \
  ./usr/share/doc/quorvel/copyright ./usr/share/doc/quorvel/changelog.gz; do
  grep -qxF -- "$want" "$work/files" || fail "the package lacks $want"
done
for unwanted in Uninstall quorvel-upgrade Uninstall.txt quorvel.png Output/ Merge/ Snapshot/; do
  grep -qxF -- "$program/$unwanted" "$work/files" && fail "the package holds $program/$unwanted"
done
outside=$(grep -v -e '^\./usr/lib/quorvel/' -e '^\./usr/bin/' -e '^\./usr/share/' -e '^\./$' -e '^\./usr/$' \
  -e '^\./usr/lib/$' "$work/files" || true)
[ -z "$outside" ] || fail "files outside the program folder, /usr/bin and /usr/share: $outside"

# Control fields: Depends is worked out from the programs' libraries.
dpkg-deb -f "$deb" >"$work/control"
[ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
[ -z "$version" ] || [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6network6 libqt6dbus6 libavcodec59 libavformat59 \
  libavfilter8 libswscale6 libswresample4 libavutil57 libsdl2-2.0-0 libssl3 qt6-qpa-plugins; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done

dpkg-deb -x "$deb" "$work/root"
root=$work/root
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/org.quorvel.Quorvel.desktop" || fail "desktop entry"
else
  echo "note: desktop-file-validate is not installed"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.quorvel.Quorvel.metainfo.xml" ||
    fail "AppStream metadata"
else
  echo "note: appstreamcli is not installed"
fi
for page in quorvel quorvel-cli; do
  warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "manual page $page: $warnings"
done

# Started through its link, the program finds its folder, and as a system install writes nothing there.
home=$work/home
mkdir -p "$home"
before=$(cd "$root/usr/lib/quorvel" && find . | sort)
if ! HOME=$home XDG_CONFIG_HOME= XDG_CACHE_HOME= "$root/usr/bin/quorvel-cli" profiles >"$work/profiles" 2>&1; then
  fail "quorvel-cli profiles through the link: $(cat "$work/profiles")"
fi
grep -q $'\t.mp4\tMP4 H.264 Video$' "$work/profiles" || fail "the profiles listing lacks MP4 H.264 Video"
[ "$before" = "$(cd "$root/usr/lib/quorvel" && find . | sort)" ] || fail "quorvel-cli wrote into its folder"

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
  cat "$work/lintian"
  grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"
else
  echo "note: lintian is not installed"
fi

[ $failures -eq 0 ] || exit 1
echo "package $(basename "$deb") checked"
