#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once as built for users, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-deps.sh
brindle_ensure_deps
export QT_QPA_PLATFORM=offscreen

brindle_build build-tests -DBRINDLE_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
ctest --test-dir build-tests --output-on-failure -j2

brindle_build build-asan -DBRINDLE_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBRINDLE_BENCH=OFF -DBRINDLE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j2
