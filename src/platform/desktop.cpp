// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "datafolder.h"
#include "fileio.h"
#include "qtpath.h"

namespace brindle {

QString executableFolder(QString& problem)
{
    fileio::Error error;
    const std::optional<std::string> bytes = fileio::executableFolder(error);
    if (!bytes) {
        problem = QCoreApplication::translate("brindle::Desktop",
                                              "Brindle cannot tell which folder it was started from: %1")
                      .arg(QString::fromStdString(error.reason));
        return {};
    }
    // fileio::executableFolder gives raw bytes. Converting them with qtPath and back with
    // filePath, then comparing the result with those bytes, catches a name that does not survive
    // the conversion.
    const QString folder = fileio::qtPath(*bytes);
    // A name that is not UTF-8 does not come back as the same bytes and would lead to another
    // folder's files.
    if (fileio::filePath(folder) != *bytes) {
        problem = QCoreApplication::translate(
                      "brindle::Desktop",
                      "Brindle cannot work from the folder \"%1\": its name is not valid text on this "
                      "system. Move Brindle into a folder with a plain name and start it again.")
                      .arg(QDir::toNativeSeparators(folder));
        return {};
    }
    return folder;
}

DataFolder chooseDataFolder(const QString& programFolder)
{
    const QString installed = installedCopy(programFolder);
    // Portable only when installedCopy reports nothing and the user may write the program's
    // folder.
    if (installed.isEmpty() && QFileInfo(programFolder).isWritable())
        return {programFolder, true, {}};

    const QString base = userDataBase();
    // why states the first reason the program folder was rejected, so each message below begins
    // with it.
    const QString why =
        !installed.isEmpty()
            ? installed
            : QCoreApplication::translate("brindle::Desktop", "Brindle's folder %1 is read-only for you")
                  .arg(QDir::toNativeSeparators(programFolder));
    if (base.isEmpty())
        return {{},
                false,
                QCoreApplication::translate("brindle::Desktop",
                                            "%1, and there is no folder for your own data either (is HOME "
                                            "set?). Nothing was changed.")
                    .arg(why)};
    // Never translated: a translation must not move a user's settings.
    const QString folder = QDir(base).filePath(QStringLiteral("Brindle"));
    // Creating Resources also creates the Brindle folder itself. mkpath also reports success when
    // the path already exists, so later starts reuse the same folder.
    if (!QDir().mkpath(QDir(folder).filePath(QStringLiteral("Resources"))))
        return {{},
                false,
                QCoreApplication::translate("brindle::Desktop",
                                            "%1, and the folder for your settings, %2, cannot be created. "
                                            "Nothing was changed.")
                    .arg(why, QDir::toNativeSeparators(folder))};
    // portable is false here, because the settings live outside the program's folder.
    return {folder, false, {}};
}

} // namespace brindle
