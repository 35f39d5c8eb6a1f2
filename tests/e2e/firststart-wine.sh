#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# firststart-wine.sh WINE BRINDLE.exe FOLDER: a copy of brindle.exe in an empty folder, started
# offscreen under Wine, writes Settings.ini beside itself with the first start's contents.
set -u
wine=$1 program=$2 folder=$3
rm -rf "$folder"
mkdir -p "$folder"
cp "$program" "$folder/brindle.exe"
expected=$(printf '[Entries]\r\ncombo1=0\r\ncombo2=0\r\ncombo3=0\r\ncombo4=0\r\ncombo5=0\r\ncombo6=0\r\ncombo7=0\r\ncombo8=0\r\n[Website]\r\nname=Example Modding Site\r\nURL=http://modding.example.org/\r\nx')

(cd "$folder" && WINEQT_QPA_PLATFORM=offscreen exec "$wine" "$folder/brindle.exe") \
    </dev/null >"$folder.log" 2>&1 &
pid=$!
status=1
i=0
while [ $i -lt 240 ]; do
    if [ -f "$folder/Settings.ini" ] && [ "$(cat "$folder/Settings.ini"; echo x)" = "$expected" ]; then
        status=0
        break
    fi
    kill -0 $pid 2>/dev/null || break # ended before writing it
    sleep 0.5
    i=$((i + 1))
done
kill $pid 2>/dev/null
wait $pid 2>/dev/null
if [ $status -ne 0 ]; then
    echo "brindle.exe did not write the first start's Settings.ini" >&2
    if [ -f "$folder/Settings.ini" ]; then
        echo "it wrote:" >&2
        od -c "$folder/Settings.ini" >&2
    fi
    cat "$folder.log" >&2
fi
exit $status
