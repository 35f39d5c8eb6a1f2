// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>

#include "datafolder.h"
#include "desktop.h"

namespace brindle {

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

QString missingDisplay()
{
    if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        return {};
    return QCoreApplication::translate(
        "brindle::Desktop", "Brindle needs a graphical desktop, and there is none here (neither DISPLAY nor "
                            "WAYLAND_DISPLAY is set).");
}

QString installedCopy(const QString& programFolder)
{
    // An installed copy lies in <prefix>/bin beside its data in <prefix>/share/brindle (whatever
    // its desktop file is called); even where its folder is writable (root), settings do not
    // belong there.
    if (!QFileInfo(QDir(programFolder).filePath(QStringLiteral("../share/brindle"))).isDir())
        return {};
    return QCoreApplication::translate("brindle::Desktop", "Brindle is installed in %1")
        .arg(QDir::toNativeSeparators(programFolder));
}

QString userDataBase()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace brindle
