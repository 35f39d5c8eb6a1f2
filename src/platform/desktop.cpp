#include "desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>

#include "fileio.h"
#include "qtpath.h"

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
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        return {};
    return QCoreApplication::translate(
        "brindle::Desktop", "Brindle needs a graphical desktop, and there is none here (neither DISPLAY nor "
                            "WAYLAND_DISPLAY is set).");
#else
    return {};
#endif
}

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
    // An installed copy lies in <prefix>/bin beside its data in <prefix>/share/brindle (whatever
    // its desktop file is called); even where its folder is writable (root), settings do not
    // belong there.
    const bool installed =
        QFileInfo(QDir(programFolder).filePath(QStringLiteral("../share/brindle"))).isDir();
    if (!installed && QFileInfo(programFolder).isWritable())
        return {programFolder, true, {}};

    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString why =
        installed
            ? QCoreApplication::translate("brindle::Desktop", "Brindle is installed in %1")
                  .arg(QDir::toNativeSeparators(programFolder))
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
    if (!QDir().mkpath(QDir(folder).filePath(QStringLiteral("Resources"))))
        return {{},
                false,
                QCoreApplication::translate("brindle::Desktop",
                                            "%1, and the folder for your settings, %2, cannot be created. "
                                            "Nothing was changed.")
                    .arg(why, QDir::toNativeSeparators(folder))};
    return {folder, false, {}};
}

} // namespace brindle
