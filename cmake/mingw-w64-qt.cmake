# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows cross build with Qt for Windows: the mingw-w64 toolchain, plus the static Qt that
# scripts/get-qt-windows.sh puts into the cache folder (or the folder BRINDLE_QT_WINDOWS names),
# with Debian's own Qt of the same version as the host tools (moc, rcc, uic). Without that Qt the
# build still makes the Qt-free parts and says what it skipped.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

if(DEFINED ENV{BRINDLE_QT_WINDOWS})
  set(BRINDLE_QT_WINDOWS "$ENV{BRINDLE_QT_WINDOWS}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(BRINDLE_QT_WINDOWS "$ENV{XDG_CACHE_HOME}/brindle/qt6-mingw-static")
else()
  set(BRINDLE_QT_WINDOWS "$ENV{HOME}/.cache/brindle/qt6-mingw-static")
endif()
if(EXISTS "${BRINDLE_QT_WINDOWS}/lib/cmake/Qt6/Qt6Config.cmake")
  list(APPEND CMAKE_FIND_ROOT_PATH "${BRINDLE_QT_WINDOWS}")
  list(APPEND CMAKE_PREFIX_PATH "${BRINDLE_QT_WINDOWS}")
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake) # Debian's amd64 qt6-base-dev
endif()
