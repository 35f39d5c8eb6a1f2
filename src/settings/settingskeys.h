#pragma once
// Names of the settings file, its sections and keys, and the read widths that more than
// one window uses.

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
inline constexpr std::string_view kUrl = "URL";

// Buffer sizes passed to ReadINI: at most one character less comes back.
inline constexpr std::int32_t kCountWidth = 64;
inline constexpr std::int32_t kVisibleWidth = 2;
inline constexpr std::int32_t kBoxNameWidth = 64;
inline constexpr std::int32_t kItemWidth = 64;
inline constexpr std::int32_t kSiteNameWidth = 32;
inline constexpr std::int32_t kLinkWidth = 128;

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
std::int16_t parseCount(std::string_view text);

} // namespace brindle::keys
