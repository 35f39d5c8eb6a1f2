// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "trash.h"

namespace brindle {

namespace {

QString recordOf(const QString& trashed)
{
    const QFileInfo info(trashed);
    return QDir(info.absolutePath()).filePath(QStringLiteral("../info/%1.trashinfo").arg(info.fileName()));
}

// Gives the file at `trashed` and its trash record another file name of the same folder; the
// file keeps its own name in the trash where that one is taken. The record's path may be absolute
// or relative to its volume's top; only its last part changes. Returns where the file now is.
QString recordName(const QString& trashed, const QString& name)
{
    QFile record(recordOf(trashed));
    if (!record.open(QIODevice::ReadOnly))
        return trashed;
    QList<QByteArray> lines = record.readAll().split('\n');
    record.close();
    for (QByteArray& line : lines) {
        if (!line.startsWith("Path="))
            continue;
        const qsizetype slash = line.lastIndexOf('/');
        line = (slash < 0 ? QByteArray("Path=") : line.left(slash + 1)) + QUrl::toPercentEncoding(name);
    }
    // A small text file that only the desktop reads; a torn one would show the old name at worst.
    if (record.open(QIODevice::WriteOnly | QIODevice::Truncate))
        record.write(lines.join('\n'));
    record.close();
    const QString renamed = QDir(QFileInfo(trashed).absolutePath()).filePath(name);
    if (QFileInfo::exists(renamed) || QFileInfo::exists(recordOf(renamed)) ||
        !QFile::rename(trashed, renamed))
        return trashed;
    if (!QFile::rename(recordOf(trashed), recordOf(renamed))) {
        QFile::rename(renamed, trashed);
        return trashed;
    }
    return renamed;
}

} // namespace

// The freedesktop.org trash. The home trash is made first when missing: Qt would otherwise put
// the file into a "files" folder in the current directory.
QString moveToTrash(const QString& path, QString& error, const QString& recordAs)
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
    if (!recordAs.isEmpty())
        return recordName(trashed, QFileInfo(recordAs).fileName());
    return trashed;
}

void untrash(const QString& trashed, const QString& to)
{
    if (!QFile::rename(trashed, to))
        return;
    QFile::remove(recordOf(trashed));
}

} // namespace brindle
