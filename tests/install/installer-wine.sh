#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# installer-wine.sh WINE BUILD-DIR: the installer cpack makes, run silently under Wine for the
# user alone: the program in %LOCALAPPDATA%\Programs\Brindle, a Start-menu entry, .ppf files
# opening in Brindle; the installed program keeps its settings in %APPDATA%\Brindle; the
# uninstaller takes the rest away and leaves the settings.
set -u
wine=$1 build=$2
fail() { echo "installer: $*" >&2; status=1; }
status=0
(cd "$build" && cpack -G NSIS >"$build/installer.log" 2>&1) || { cat "$build/installer.log" >&2; exit 1; }
installer=$(ls "$build"/Brindle-*-windows-x64.exe | head -1)
user=$WINEPREFIX/drive_c/users/$(id -un)
program="$user/AppData/Local/Programs/Brindle"
menu="$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Brindle"
data="$user/AppData/Roaming/Brindle"
rm -rf "$program" "$menu" "$data"

"$wine" "$installer" /S </dev/null || fail "the installer failed"
for f in brindle.exe brindle-ppf.exe Uninstall.exe; do
    [ -f "$program/$f" ] || fail "no $f in $program"
done
[ -d "$program/Resources" ] || fail "no Resources folder"
[ -f "$menu/Brindle.lnk" ] || fail "no Start-menu entry in $menu"
"$wine" reg query 'HKCU\Software\Classes\.ppf' </dev/null 2>&1 | grep -q Brindle.PPFPatch ||
    fail ".ppf is not Brindle's"
"$wine" reg query 'HKCU\Software\Classes\Brindle.PPFPatch\shell\open\command' </dev/null 2>&1 |
    tr -d '\r' | grep -qF 'Programs\Brindle\brindle.exe" "%1"' || fail ".ppf does not open in brindle.exe"

# The installed copy's first start: settings in %APPDATA%\Brindle, none beside the program.
(WINEQT_QPA_PLATFORM=offscreen exec "$wine" "$program/brindle.exe") </dev/null >"$build/installed.log" 2>&1 &
pid=$!
i=0
while [ $i -lt 120 ] && [ ! -s "$data/Settings.ini" ]; do
    sleep 0.5
    i=$((i + 1))
done
sleep 1
kill $pid 2>/dev/null
wait $pid 2>/dev/null
[ -s "$data/Settings.ini" ] || fail "the installed program wrote no settings in $data"
[ ! -e "$program/Settings.ini" ] || fail "the installed program wrote its settings beside itself"

"$wine" "$program/Uninstall.exe" /S </dev/null || fail "the uninstaller failed"
i=0
while [ $i -lt 60 ] && [ -e "$program/brindle.exe" ]; do # it runs from a copy of itself
    sleep 0.5
    i=$((i + 1))
done
[ ! -e "$program/brindle.exe" ] || fail "the uninstaller left brindle.exe"
[ ! -e "$menu/Brindle.lnk" ] || fail "the uninstaller left the Start-menu entry"
"$wine" reg query 'HKCU\Software\Classes\.ppf' </dev/null >/dev/null 2>&1 && fail "the uninstaller left .ppf"
[ -s "$data/Settings.ini" ] || fail "the uninstaller took the settings"
exit $status
