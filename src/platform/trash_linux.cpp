#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "trash.h"

namespace brindle {

// The freedesktop.org trash. The home trash is made first when missing: Qt would otherwise put
// the file into a "files" folder in the current directory.
QString moveToTrash(const QString& path, QString& error)
{
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (home.isEmpty() || !QDir().mkpath(home + QStringLiteral("/Trash/files")) ||
        !QDir().mkpath(home + QStringLiteral("/Trash/info"))) {
        error = QCoreApplication::translate("brindle::QtServices", "there is no trash folder");
        return {};
    }
    QFile file(path);
    if (!file.moveToTrash()) {
        error = file.errorString();
        return {};
    }
    const QString trashed = file.fileName();
    const QString folder = QFileInfo(QFileInfo(trashed).absolutePath()).absolutePath();
    if (!QFileInfo(folder).fileName().contains(QStringLiteral("Trash")) &&
        !QFileInfo(QFileInfo(folder).absolutePath()).fileName().startsWith(QStringLiteral(".Trash"))) {
        // Not a trash after all: the file goes back where it was.
        QFile::rename(trashed, path);
        error = QCoreApplication::translate("brindle::QtServices", "there is no trash folder");
        return {};
    }
    return trashed;
}

void untrash(const QString& trashed, const QString& to)
{
    if (!QFile::rename(trashed, to))
        return;
    const QFileInfo info(trashed);
    QFile::remove(
        QDir(info.absolutePath()).filePath(QStringLiteral("../info/%1.trashinfo").arg(info.fileName())));
}

} // namespace brindle
