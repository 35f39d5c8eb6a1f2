#pragma once
// ReadINI and WriteINI for the windows, which speak QString: the settings file in the
// program folder, under the file name the caller gives.

#include <QString>
#include <string_view>

#include "modINI.h"
#include "settingskeys.h"

namespace brindle {

inline QString readSetting(std::string_view section, std::string_view key, std::int32_t width,
                           std::string_view fileName = keys::kSettingsFile)
{
    return QString::fromStdString(
        ReadINI(std::string(section), std::string(key), std::string(fileName), width, std::string()));
}

inline void writeSetting(std::string_view section, std::string_view key, const QString& value,
                         std::string_view fileName = keys::kSettingsFile)
{
    WriteINI(std::string(section), std::string(key), value.toStdString(), std::string(fileName),
             std::string());
}

} // namespace brindle
