#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Brindle and starts it.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-deps.sh
brindle_ensure_deps
brindle_build build -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=OFF
exec ./build/Brindle/brindle "$@"
