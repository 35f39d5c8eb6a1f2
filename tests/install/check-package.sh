#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as a distribution would (a tree of its own, the update check built
# out, the distribution's hardening flags) and checks its files and fields. The package stays in
# OUT_DIR for the checks of test_install.
# Usage: check-package.sh SOURCE_DIR OUT_DIR VERSION APP_ID [COMPILER_LAUNCHER]
set -euo pipefail
src="$1" out="$2" version="$3" id="$4" launcher="${5:-}"
fail() { echo "FAIL: $*"; exit 1; }

tree="$out/tree"
mkdir -p "$tree"
rm -f "$out"/brindle_*.deb
if [ ! -f "$tree/CMakeCache.txt" ]; then
    cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_UPDATE_CHECK=OFF -DBRINDLE_HARDENING=ON \
          -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=OFF ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher} \
          >"$out/configure.log" 2>&1 || { cat "$out/configure.log"; exit 1; }
fi
cmake --build "$tree" >"$out/build.log" 2>&1 || { tail -50 "$out/build.log"; exit 1; }
(cd "$tree" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/brindle_*.deb)

dpkg-deb --info "$deb"
files=$(dpkg-deb --contents "$deb" | awk '{print $6}')
echo "$files"
for f in ./usr/bin/brindle ./usr/bin/brindle-ppf "./usr/share/applications/$id.desktop" \
         "./usr/share/metainfo/$id.metainfo.xml" ./usr/share/mime/packages/brindle-ppf.xml \
         ./usr/share/man/man1/brindle.1.gz ./usr/share/man/man1/brindle-ppf.1.gz \
         ./usr/share/doc/brindle/copyright ./usr/share/doc/brindle/changelog.gz \
         ./usr/share/icons/hicolor/48x48/apps/brindle.png ./usr/share/icons/hicolor/scalable/apps/brindle.svg; do
    grep -qx "$f" <<<"$files" || fail "$f is not in the package"
done
[ "$(dpkg-deb --field "$deb" Package)" = brindle ] || fail "package name"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "version is not $version"
[ "$(dpkg-deb --field "$deb" Section)" = utils ] || fail "section is not utils"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libqt6widgets6 libqt6network6 libstdc++6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb --field "$deb" Recommends)" = xdg-utils ] || fail "Recommends is not xdg-utils alone"
[ "$(dpkg-deb --field "$deb" Suggests)" = wine ] || fail "Suggests is not wine"
if grep -q 'Settings.ini\|Resources' <<<"$files"; then fail "the package carries user files"; fi
# Built for a distribution: the update button says where updates come from instead of asking.
mkdir "$out/unpacked" && trap 'rm -rf "$out/unpacked"' EXIT
dpkg-deb -x "$deb" "$out/unpacked"
grep -q "come with your system's packages" "$out/unpacked/usr/bin/brindle" || fail "the update check is built in"
echo "package ok: $(basename "$deb")"
