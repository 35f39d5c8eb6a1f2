# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by run.sh and test.sh: installs the Debian packages Brindle needs, once.
# Translations: qt6-tools-dev (lupdate/lrelease for CMake), Qt's own .qm files. Package checks:
# lintian, appstream, shared-mime-info, xdg-utils with gio (libglib2.0-bin) and man-db. GIO for
# the desktop's handlers: libglib2.0-dev.
brindle_packages="cmake ninja-build g++ qt6-base-dev dpkg-dev desktop-file-utils qt6-tools-dev qt6-l10n-tools
 qt6-translations-l10n lintian appstream shared-mime-info xdg-utils libglib2.0-bin man-db
 libglib2.0-dev"
# The Windows build, Wine for its tests and NSIS for its installer (test.sh).
brindle_windows_packages="g++-mingw-w64-x86-64-posix wine wine64 nsis"

brindle_ensure_deps() {
    local missing=""
    for p in $brindle_packages "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Please install as root:$missing" >&2; return 1; }
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}

brindle_build() { # build-dir [cmake options...]
    local dir="$1"; shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" -G Ninja "$@"
    fi
    cmake --build "$dir"
}
