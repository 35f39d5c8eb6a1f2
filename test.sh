#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and runs every test: once as built for users, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, and then the Windows build (brindle.exe,
# brindle-ppf.exe, the zip and the installer) with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-deps.sh
brindle_ensure_deps $brindle_windows_packages
export QT_QPA_PLATFORM=offscreen

brindle_build build-tests -DBRINDLE_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
ctest --test-dir build-tests --output-on-failure -j2

brindle_build build-asan -DBRINDLE_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBRINDLE_BENCH=OFF -DBRINDLE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j2

# Windows. Wine's server and the helpers it starts keep inherited pipes open, so the prefix is
# started here, outside any pipe, with Wine's output in files (scripts/wine-prefix.sh), and
# stopped however the tests end.
# Qt for Windows comes unpacked from ../shared/toolchains; building it from source instead
# (scripts/get-qt-windows.sh alone) takes 70-100 minutes, so here its absence leaves the Windows
# build to the Qt-free parts, and CMake says what it skipped.
sh scripts/get-qt-windows.sh --prebuilt-only || echo "test.sh: the Windows build goes without Qt"
brindle_build build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-qt.cmake -DBRINDLE_QT=ON \
    -DBRINDLE_TESTS=ON -DBRINDLE_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
sh scripts/wine-prefix.sh start "$PWD/build-windows/wine"
trap 'sh scripts/wine-prefix.sh stop "$PWD/build-windows/wine"' EXIT
ctest --test-dir build-windows --output-on-failure -j2
