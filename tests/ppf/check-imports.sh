#!/bin/sh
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
    *) echo "$dll: not part of Windows" >&2; status=1 ;;
    esac
done
exit $status
