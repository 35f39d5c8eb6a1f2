// SPDX-License-Identifier: GPL-3.0-or-later
#include <QStandardPaths>

#include "wine.h"

namespace brindle {

QString wineLauncher()
{
    // The full path of a `wine` program found on the PATH, or empty when none is.
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

bool runsWindowsPrograms()
{
    return false;
}

} // namespace brindle
