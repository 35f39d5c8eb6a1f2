// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

#include "singleinstance.h"

namespace brindle {

QString SingleInstance::serverName(const QString& dataFolder)
{
    // The runtime folder is the user's own (mode 0700), so no one else can take or reach the name.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString folder = QDir(dataFolder).canonicalPath();
    const QByteArray key = (folder.isEmpty() ? QDir::cleanPath(dataFolder) : folder).toUtf8();
    const QString name =
        QStringLiteral("brindle-") +
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

} // namespace brindle
