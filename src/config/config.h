// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings as the windows speak of them: every key the program reads or writes, in QString,
// through the settings store. No window names a section, a key or a read width itself.

#include <QString>
#include <cstdint>
#include <string>

#include "profilestore.h"
#include "settingskeys.h"

namespace brindle::config {

inline constexpr int kLinkBoxCount = keys::kLinkBoxCount;

// The favourite site stored on a first start.
inline const QString kDefaultSiteName = QStringLiteral("Example Modding Site");
inline const QString kDefaultSiteUrl = QStringLiteral("http://modding.example.org/");

// Our own servers, all on reserved example domains, kept here and nowhere else.
inline const QString kUpdateHost = QStringLiteral("update.brindle.example.com");
inline constexpr int kUpdatePort = 81;
inline const QString kDownloadHost = QStringLiteral("download.brindle.example.com");
// The page of new mods that "Check for new mods" opens.
inline const QString kNewModsUrl = QStringLiteral("http://mods.example.net/halo2/new/");

// One key of the settings file: where it is, how much of it the program uses, and what the
// start-up stores when it is empty.
struct Key
{
    static constexpr std::int32_t kWhole = 0;

    std::string section;
    std::string name;
    // Values that are only shown are read at most width - 1 characters wide; every value that
    // names a file, a folder, an address or a password is read whole (kWhole).
    std::int32_t width = kWhole;
    // What the start-up stores when the key is empty; empty for keys it leaves alone.
    QString initial = {};
};

// While one lives, reads see one version of the settings file, checked once: a fill of many
// keys costs about what looking them up costs, and cannot mix two versions of a changing file.
using ReadSnapshot = settings::ReadSnapshot;

// The key's value, cut to the key's width; "" when the key is missing.
QString read(const Key& key);
// The whole value whatever the key's width, for a field that shows a value and writes it back:
// a cut value would be stored cut.
QString readWhole(const Key& key);
// Writes one key at once. True when the key now reads back as exactly this value; false when
// the write failed (already reported to the user) or the file cannot hold the value as it is
// (line breaks, blanks around it, a pair of quotes around it).
bool write(const Key& key, const QString& value);

// Link box n (1 ... 8): its section, its count and its entries k (1 ... count).
Key boxCount(int n);
Key boxName(int n);
Key boxVisible(int n);
Key boxItem(int n, int k);
Key boxLink(int n, int k);

// The entry count of box n, as every reader takes it: not a decimal integer counts as 0.
std::int16_t readCount(int n);
inline std::int16_t parseCount(const QString& text)
{
    return keys::parseCount(text.toStdString());
}

// Keys outside the link boxes.
inline const Key kSiteName{std::string(keys::kWebsite), std::string(keys::kName), keys::kSiteNameWidth,
                           kDefaultSiteName};
inline const Key kSiteNameTyped{std::string(keys::kWebsite), std::string(keys::kSiteNameTyped),
                                keys::kSiteNameWidth};
inline const Key kSiteUrl{std::string(keys::kWebsite), std::string(keys::kUrl), Key::kWhole, kDefaultSiteUrl};
inline const Key kXboxIp{std::string(keys::kFtp), std::string(keys::kXboxIp)};
inline const Key kXboxUser{std::string(keys::kFtp), std::string(keys::kXboxUser)};
inline const Key kXboxPass{std::string(keys::kFtp), std::string(keys::kXboxPass)};
inline const Key kRemoteFolder{std::string(keys::kFtp), std::string(keys::kRemoteFolder)};
inline const Key kModFolder{std::string(keys::kOther), std::string(keys::kModFolder)};
inline const Key kBackupPath{std::string(keys::kOptions), std::string(keys::kBackupPath)};
inline const Key kIniBackedUp{std::string(keys::kEditorOptions), std::string(keys::kIniBackedUp),
                              keys::kBackedUpWidth};

// The program folder: the folder that holds Settings.ini and Resources, beside the program in
// a portable copy, the per-user data folder in an installed one. Set once at start-up.
void setProgramFolder(const std::string& nativeBytes);
QString programFolder();
// A path below the program folder, from a literal such as "\Resources\MapBackup.bak".
QString programPath(const QString& relative);
// The settings file, and its editor's backup copy.
QString settingsFilePath();
QString settingsBackupPath();
// Whether `path` is one of Brindle's own files: the settings file, its editor's backup copy,
// anything below Resources, or the program folder itself. Links are followed, and a path that
// does not exist yet is judged by its folder.
bool isOwnFile(const QString& path);
// Whether a value can be stored and read back as it is: no line break, no blank at either end,
// not wrapped in quotes. Check before acting on something that must be remembered.
bool canStoreAsIs(const QString& value);

} // namespace brindle::config
