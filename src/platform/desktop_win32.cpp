// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <shlobj.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "datafolder.h"
#include "desktop.h"

namespace brindle {

QString missingDisplay()
{
    return {}; // Windows always has its desktop
}

QString installedCopy(const QString& programFolder)
{
    // The installer leaves its uninstaller beside the program, which a portable copy lacks; the
    // uninstaller removes that folder, so settings must not live in it.
    if (!QFileInfo(QDir(programFolder).filePath(QStringLiteral("Uninstall.exe"))).isFile())
        return {};
    return QCoreApplication::translate("brindle::Desktop", "Brindle is installed in %1")
        .arg(QDir::toNativeSeparators(programFolder));
}

QString userDataBase()
{
    // %APPDATA%: the roaming profile, which follows the user between computers.
    PWSTR path = nullptr;
    QString base;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &path)))
        base = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return base;
}

} // namespace brindle
