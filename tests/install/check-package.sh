#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks its files and fields.
# Usage: check-package.sh BUILD_DIR
set -euo pipefail
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/brindle_*.deb)
fail() { echo "FAIL: $*"; exit 1; }

dpkg-deb --info "$deb"
files=$(dpkg-deb --contents "$deb" | awk '{print $6}')
echo "$files"
for f in ./usr/bin/brindle ./usr/bin/brindle-ppf ./usr/share/applications/brindle.desktop ./usr/share/man/man1/brindle.1.gz \
         ./usr/share/icons/hicolor/48x48/apps/brindle.png ./usr/share/icons/hicolor/scalable/apps/brindle.svg; do
    grep -qx "$f" <<<"$files" || fail "$f is not in the package"
done
[ "$(dpkg-deb --field "$deb" Package)" = brindle ] || fail "package name"
[ "$(dpkg-deb --field "$deb" Version)" = "$2" ] || fail "version is not $2"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libqt6widgets6 libqt6network6 libstdc++6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb --field "$deb" Recommends)
for p in wine xdg-utils; do
    grep -q "$p" <<<"$recommends" || fail "Recommends lacks $p: $recommends"
done
if grep -q 'Settings.ini\|Resources' <<<"$files"; then fail "the package carries user files"; fi
echo "package ok: $(basename "$deb")"
