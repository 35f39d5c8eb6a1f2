// SPDX-License-Identifier: GPL-3.0-or-later
#include "wine.h"

namespace brindle {

QString wineLauncher()
{
    return {};
}

bool runsWindowsPrograms()
{
    return true;
}

} // namespace brindle
