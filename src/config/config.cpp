#include "config.h"

#include <QDir>
#include <QFile>

#include "modINI.h"
#include "profilestore.h"

namespace brindle::config {

QString read(const Key& key, std::int32_t width)
{
    return QString::fromStdString(
        ReadINI(key.section, key.name, std::string(keys::kSettingsFile), width, {}));
}

void write(const Key& key, const QString& value)
{
    WriteINI(key.section, key.name, value.toStdString(), std::string(keys::kSettingsFile), {});
}

Key boxCount(int n)
{
    return {std::string(keys::kEntries), keys::comboSection(n)};
}
Key boxName(int n)
{
    return {keys::comboSection(n), std::string(keys::kName)};
}
Key boxVisible(int n)
{
    return {keys::comboSection(n), std::string(keys::kVisible)};
}
Key boxItem(int n, int k)
{
    return {keys::comboSection(n), keys::itemKey(k)};
}
Key boxLink(int n, int k)
{
    return {keys::comboSection(n), keys::linkKey(k)};
}

std::int16_t readCount(int n, std::int32_t width)
{
    return keys::parseCount(ReadINI(std::string(keys::kEntries), keys::comboSection(n),
                                    std::string(keys::kSettingsFile), width, {}));
}

void setProgramFolder(const std::string& nativeBytes)
{
    settings::setProgramFolder(nativeBytes);
}

QString programFolder()
{
    return QFile::decodeName(QByteArray::fromStdString(settings::programFolder()));
}

QString programPath(const QString& relative)
{
    QString tail = relative;
    tail.replace(u'\\', u'/');
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    return QDir(programFolder()).filePath(tail);
}

QString settingsFilePath()
{
    return QFile::decodeName(
        QByteArray::fromStdString(settings::profilePath(settings::programFolder(), keys::kSettingsFile)));
}

QString settingsBackupPath()
{
    return programPath(QStringLiteral("\\Settings.bak"));
}

} // namespace brindle::config
