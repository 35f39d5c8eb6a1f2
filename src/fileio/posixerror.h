// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the POSIX implementation files only: errno values in plain words.

#include <string>

struct stat;

namespace brindle::fileio::posix {

// A reason in plain words for an errno value.
std::string plainReason(int err);

// "cannot open /maps/a.map: permission denied"
inline std::string describe(const char* what, const std::string& path, int err)
{
    return std::string(what) + " " + path + ": " + plainReason(err);
}

// Why the existing file `st` describes may not be replaced by a new one made by this user;
// empty when it may.
std::string replaceRefusal(const std::string& path, const struct stat& st);

} // namespace brindle::fileio::posix
