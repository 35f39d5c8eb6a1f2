// SPDX-License-Identifier: GPL-3.0-or-later
#include "config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>

#include "modINI.h"
#include "profilestore.h"
#include "qtpath.h"

namespace brindle::config {

namespace {

// The path with links resolved; for a file that does not exist yet, its folder's.
QString resolved(const QString& path)
{
    // canonicalFilePath() is empty for a path that does not exist; then the folder is resolved and
    // the file name put back, and when the folder is missing too the cleaned absolute path is used
    // as it is.
    const QFileInfo info(path);
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : QDir(folder).filePath(info.fileName());
}

QString readWidth(const Key& key, std::int32_t width)
{
    // Key::kWhole (0) becomes INT32_MAX, so a whole read is not cut; any other width goes to
    // ReadINI unchanged.
    return QString::fromStdString(ReadINI(key.section, key.name, std::string(keys::kSettingsFile),
                                          width == Key::kWhole ? INT32_MAX : width, {}));
}

} // namespace

QString read(const Key& key)
{
    return readWidth(key, key.width);
}

QString readWhole(const Key& key)
{
    return readWidth(key, Key::kWhole);
}

bool write(const Key& key, const QString& value)
{
    // The value is read back whole, not at the key's width, so a value longer than the width does
    // not count as a failed write.
    WriteINI(key.section, key.name, value.toStdString(), std::string(keys::kSettingsFile), {});
    // The store reports a failed write itself; reading back also catches a value that the file
    // cannot hold as it is.
    return readWhole(key) == value;
}

Key boxCount(int n)
{
    // The count lives in section Entries under the box's own section name, such as key combo3 for
    // box 3, and starts as "0".
    return {std::string(keys::kEntries), keys::comboSection(n), keys::kCountWidth, QStringLiteral("0")};
}
Key boxName(int n)
{
    return {keys::comboSection(n), std::string(keys::kName), keys::kBoxNameWidth};
}
Key boxVisible(int n)
{
    return {keys::comboSection(n), std::string(keys::kVisible), keys::kVisibleWidth};
}
Key boxItem(int n, int k)
{
    return {keys::comboSection(n), keys::itemKey(k), keys::kItemWidth};
}
Key boxLink(int n, int k)
{
    return {keys::comboSection(n), keys::linkKey(k)};
}

std::int16_t readCount(int n)
{
    return parseCount(read(boxCount(n)));
}

void setProgramFolder(const std::string& nativeBytes)
{
    settings::setProgramFolder(nativeBytes);
}

QString programFolder()
{
    return fileio::qtPath(settings::programFolder());
}

QString programPath(const QString& relative)
{
    QString tail = relative;
    // Backslashes become slashes and leading ones go, so "\Resources\MapBackup.bak" becomes
    // "Resources/MapBackup.bak"; QDir::filePath would return an absolute path unchanged instead of
    // joining it.
    tail.replace(u'\\', u'/');
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    return QDir(programFolder()).filePath(tail);
}

QString settingsFilePath()
{
    return fileio::qtPath(settings::profilePath(settings::programFolder(), keys::kSettingsFile));
}

QString settingsBackupPath()
{
    return programPath(QStringLiteral("\\Settings.bak"));
}

bool isOwnFile(const QString& path)
{
    const QString file = resolved(path);
    // Every path is resolved the same way, so a link or a not-yet-existing file compares equal to
    // what it names.
    if (file == resolved(settingsFilePath()) || file == resolved(settingsBackupPath()) ||
        file == resolved(programFolder()))
        return true;
    const QString resources = resolved(programPath(QStringLiteral("\\Resources")));
    // The '/' keeps a sibling such as "ResourcesOld" from matching.
    return file == resources || file.startsWith(resources + u'/');
}

bool canStoreAsIs(const QString& value)
{
    if (value.contains(u'\n') || value.contains(u'\r') || value != value.trimmed())
        return false;
    // A single '"' passes: only a value of two or more characters wrapped in quotes is refused.
    return !(value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'));
}

} // namespace brindle::config
