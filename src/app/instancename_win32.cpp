// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCryptographicHash>
#include <QDir>

#include "singleinstance.h"

namespace brindle {

QString SingleInstance::serverName(const QString& dataFolder)
{
    // Pipe names are machine-wide: the user's name and the folder make it this user's; the
    // server allows only this user in.
    const QByteArray key =
        (qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME") +
         QLatin1Char('\n') + QDir::cleanPath(QDir(dataFolder).absolutePath()).toLower())
            .toUtf8();
    return QStringLiteral("brindle-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

} // namespace brindle
