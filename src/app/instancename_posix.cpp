#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "singleinstance.h"

namespace brindle {

QString SingleInstance::serverName(const QString& dataFolder)
{
    // The runtime folder is the user's own (mode 0700), so no one else can take or reach the name.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QByteArray key =
        QFile::encodeName(QDir(dataFolder).canonicalPath().isEmpty() ? QDir::cleanPath(dataFolder)
                                                                     : QDir(dataFolder).canonicalPath());
    const QString name =
        QStringLiteral("brindle-") +
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

} // namespace brindle
