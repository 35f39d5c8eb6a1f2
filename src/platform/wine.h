// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows programs on this system: the program that runs them. One implementation per
// operating system, chosen by CMake.

#include <QString>

namespace brindle {

// The Wine launcher for Windows programs, empty when there is none (or none is needed).
QString wineLauncher();

// True where Windows programs start by themselves, without Wine.
bool runsWindowsPrograms();

} // namespace brindle
