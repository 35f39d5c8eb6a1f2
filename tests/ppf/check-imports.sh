#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# check-imports.sh OBJDUMP PROGRAM.exe: the program needs no DLL beyond Windows' own (no
# compiler runtime such as libstdc++, libgcc or libwinpthread beside it).
set -eu
dlls=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || { echo "no imports found in $2" >&2; exit 1; }
status=0
for dll in $dlls; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll | user32.dll | shell32.dll | advapi32.dll | msvcrt.dll | ucrtbase.dll | ole32.dll | \
        api-ms-win-*.dll) echo "$dll: Windows' own" ;;
    # What Qt's window, network and shell parts use, all part of Windows 8 and later.
    authz.dll | bcrypt.dll | comdlg32.dll | crypt32.dll | d3d11.dll | d3d9.dll | dwmapi.dll | dwrite.dll | \
        dxgi.dll | gdi32.dll | imm32.dll | iphlpapi.dll | netapi32.dll | oleaut32.dll | secur32.dll | \
        shcore.dll | shlwapi.dll | userenv.dll | uxtheme.dll | version.dll | winhttp.dll | winmm.dll | \
        ws2_32.dll | wtsapi32.dll) echo "$dll: Windows' own" ;;
    *) echo "$dll: not part of Windows" >&2; status=1 ;;
    esac
done
exit $status
