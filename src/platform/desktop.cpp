#include "desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>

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
    return QStringLiteral("Brindle needs a graphical desktop, and there is none here (neither DISPLAY nor "
                          "WAYLAND_DISPLAY is set).");
#else
    return {};
#endif
}

DataFolder chooseDataFolder(const QString& programFolder)
{
    // An installed copy lies in <prefix>/bin beside <prefix>/share/applications; even where its
    // folder is writable (root), settings do not belong there.
    const bool installed = QFileInfo::exists(
        QDir(programFolder).filePath(QStringLiteral("../share/applications/brindle.desktop")));
    if (!installed && QFileInfo(programFolder).isWritable())
        return {programFolder, true, {}};

    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString why =
        installed ? QStringLiteral("Brindle is installed in %1").arg(QDir::toNativeSeparators(programFolder))
                  : QStringLiteral("Brindle's folder %1 is read-only for you")
                        .arg(QDir::toNativeSeparators(programFolder));
    if (base.isEmpty())
        return {{},
                false,
                QStringLiteral("%1, and there is no folder for your own data either (is HOME set?). "
                               "Nothing was changed.")
                    .arg(why)};
    const QString folder = QDir(base).filePath(QStringLiteral("Brindle"));
    if (!QDir().mkpath(QDir(folder).filePath(QStringLiteral("Resources"))))
        return {{},
                false,
                QStringLiteral("%1, and the folder for your settings, %2, cannot be created. Nothing was "
                               "changed.")
                    .arg(why, QDir::toNativeSeparators(folder))};
    return {folder, false, {}};
}

} // namespace brindle
