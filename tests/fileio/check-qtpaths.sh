#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# check-qtpaths.sh SRC: no source hands a path to the file services in the system's 8-bit
# encoding (QFile::encodeName is the ANSI code page on Windows, which loses every other
# character); they take UTF-8 through qtpath.h.
set -eu
found=$(grep -rnE 'QFile::(en|de)codeName' "$1" --include='*.cpp' --include='*.h' || true)
if [ -n "$found" ]; then
    echo "paths in the system's 8-bit encoding; use fileio::filePath / fileio::qtPath:" >&2
    echo "$found" >&2
    exit 1
fi
echo "every path goes to the file services as UTF-8"
