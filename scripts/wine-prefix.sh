#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# wine-prefix.sh start|stop PREFIX: the Wine prefix that a Windows build's tests run in.
# Wine's server and the helpers it starts keep every file they inherit open, a pipe of the
# caller's included, so the server is started first with its output going to files, and stays
# until "stop" (or two minutes without a client).
set -eu
prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=wine
[ -x "$server" ] || server=wineserver
case "$1" in
start)
    mkdir -p "$prefix"
    "$server" -p120 </dev/null >"$prefix.server.log" 2>&1 || true # already running
    "$wine" wineboot -i </dev/null >"$prefix.boot.log" 2>&1 || { cat "$prefix.boot.log" >&2; exit 1; }
    ;;
stop)
    "$server" -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
