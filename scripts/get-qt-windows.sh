#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# get-qt-windows.sh [--prebuilt-only]: puts Qt 6.4.2 for 64-bit Windows (static, qtbase) into the cache folder and
# prints that folder. Takes the prebuilt archive from ../shared/toolchains when its SHA-256 is the
# one below; otherwise builds the same from Debian's qt6-base source (scripts/build-qt-mingw.sh).
# With --prebuilt-only it fails instead of building. BRINDLE_SHARED names another shared folder;
# BRINDLE_CACHE another cache folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
shared=${BRINDLE_SHARED:-$here/../../shared}
cache=${BRINDLE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brindle}
sha256=73407917db938b2b90064743beca644aff122c215c6cd9e518a13ad90dc3cac3
archive=$shared/toolchains/qt6.4.2-mingw64-static.tar.xz
qt=$cache/qt6-mingw-static

if [ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "$qt"
    exit 0
fi
mkdir -p "$cache"
if [ -f "$archive" ]; then
    if ! echo "$sha256  $archive" | sha256sum -c --status; then
        echo "get-qt-windows: $archive is not the expected archive (SHA-256 differs); not using it" >&2
        exit 1
    fi
    # Unpacked beside and moved in whole, so a broken unpack never looks like a finished one.
    rm -rf "$cache/unpack"
    mkdir -p "$cache/unpack"
    tar -xJf "$archive" -C "$cache/unpack"
    rm -rf "$qt"
    mv "$cache/unpack/qt6-mingw-static" "$qt"
    rmdir "$cache/unpack"
elif [ "${1:-}" = --prebuilt-only ]; then
    echo "get-qt-windows: no Qt for Windows in $qt and no $archive" >&2
    exit 1
else
    echo "get-qt-windows: no $archive; building Qt for Windows from Debian's source instead." >&2
    echo "get-qt-windows: this takes 70-100 minutes on 2 cores (log files in $cache/qt-build)." >&2
    rm -rf "$qt.partial"
    nice bash "$here/build-qt-mingw.sh" "$cache/qt-build" "$qt.partial" >&2
    mv "$qt.partial" "$qt"
fi
echo "$qt"
