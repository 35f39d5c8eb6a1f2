// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading and writing one key of a settings file. Strings are UTF-8. A non-empty folder is
// used as given; an empty one means the program folder (see profilestore.h).

#include <cstdint>
#include <string>

std::string ReadINI(const std::string& section, const std::string& key, const std::string& fileName,
                    std::int32_t bufferSize, const std::string& folder);
void WriteINI(const std::string& section, const std::string& key, const std::string& value,
              const std::string& fileName, const std::string& folder);
