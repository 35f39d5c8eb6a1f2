// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings file's names and read widths, without Qt, for the windows' vocabulary
// (config.h) and for the store's own tests and benchmarks.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindle::keys {

inline constexpr std::string_view kSettingsFile = "Settings.ini";
inline constexpr int kLinkBoxCount = 8;

inline constexpr std::string_view kEntries = "Entries";
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kVisible = "visible";
inline constexpr std::string_view kWebsite = "Website";
// The setup window writes the site name as "Name": the same key as "name", spelt as it was typed.
inline constexpr std::string_view kSiteNameTyped = "Name";
inline constexpr std::string_view kUrl = "URL";
inline constexpr std::string_view kFtp = "FTP";
inline constexpr std::string_view kXboxIp = "xboxip";
inline constexpr std::string_view kXboxUser = "xboxuser";
inline constexpr std::string_view kXboxPass = "xboxpass";
inline constexpr std::string_view kRemoteFolder = "remotefolder";
inline constexpr std::string_view kOptions = "Options";
// The settings file editor names the same section in lower case.
inline constexpr std::string_view kEditorOptions = "options";
inline constexpr std::string_view kBackupPath = "BackupPath";
inline constexpr std::string_view kIniBackedUp = "INIisbackedup";
inline constexpr std::string_view kOther = "Other";
inline constexpr std::string_view kModFolder = "modfolder";

// Read widths of the values that are only shown, where a longer value is shown cut: at most one
// character less comes back. Every other value is read whole. Each key has one width, given with
// the key in config.h.
inline constexpr std::int32_t kCountWidth = 64;
inline constexpr std::int32_t kVisibleWidth = 2;
inline constexpr std::int32_t kBoxNameWidth = 64;
inline constexpr std::int32_t kItemWidth = 64;
inline constexpr std::int32_t kSiteNameWidth = 32;
inline constexpr std::int32_t kBackedUpWidth = 8;

// Section of link box n (1 ... 8), which is also its key in section Entries.
inline std::string comboSection(int n)
{
    return "combo" + std::to_string(n);
}
inline std::string itemKey(int k)
{
    return "item" + std::to_string(k);
}
inline std::string linkKey(int k)
{
    return "link" + std::to_string(k);
}

// An entry count as stored: a decimal integer in -32768 ... 32767. Anything else counts as 0,
// so that no settings file can make a box list a meaningless number of entries.
inline std::int16_t parseCount(std::string_view text)
{
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    std::int16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

} // namespace brindle::keys
