// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "trash.h"

namespace brindle {

// The Recycle Bin: Qt moves the file with the shell's IFileOperation and recycling on, so the
// user can restore it from there, and reports where it went. The bin records the path the file
// has when it is moved; it has no way to record another name, so `recordAs` goes unused here.
QString moveToTrash(const QString& path, QString& error, const QString& /*recordAs*/)
{
    QFile file(path);
    if (!file.moveToTrash()) {
        error = file.errorString();
        return {};
    }
    return file.fileName();
}

void untrash(const QString& trashed, const QString& to)
{
    if (!QFile::rename(trashed, to))
        return;
    // The bin keeps each file as $R<id> beside its record $I<id>; the record goes with the file.
    const QFileInfo info(trashed);
    if (info.fileName().startsWith(u"$R"))
        QFile::remove(info.dir().filePath(QStringLiteral("$I") + info.fileName().mid(2)));
}

} // namespace brindle
