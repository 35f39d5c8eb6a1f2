// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What tells an installed copy from a portable one, and where the user's own data lives. One
// implementation per operating system (desktop_linux.cpp, desktop_win32.cpp), chosen by CMake.

#include <QString>

namespace brindle {

// Why the program folder is not for settings (an installed copy), for the user; empty for a
// portable copy.
QString installedCopy(const QString& programFolder);

// The folder under which the user's own data lives (Brindle's goes into "Brindle" there);
// empty when the system names none.
QString userDataBase();

} // namespace brindle
