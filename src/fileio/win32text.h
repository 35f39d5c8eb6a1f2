// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the Win32 implementation files only: UTF-8 paths to the wide form the system takes,
// the system's error codes in plain words, and when an existing file may not be replaced.

#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

namespace brindle::win32 {

// UTF-8 to UTF-16; nullopt when the bytes are not valid UTF-8.
std::optional<std::wstring> widen(std::string_view utf8);
// UTF-16 to UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string narrow(std::wstring_view wide);

// The wide path for a UTF-8 path: "/" becomes "\", and a path too long for the old limit of
// 260 characters gets the "\\?\" form, which lifts it (relative paths are made absolute first,
// since that form is taken literally). nullopt, with `error` set, when the path is not valid text.
std::optional<std::wstring> widePath(std::string_view utf8, std::string& error);
// A path the system returned, without a "\\?\" the caller did not write.
std::string pathFromSystem(std::wstring_view wide);

// A Win32 error code in plain words ("permission denied", "another program has it open").
std::string reason(DWORD code);

// "cannot open C:\maps\a.map: permission denied"
inline std::string describe(const char* what, const std::string& path, DWORD code)
{
    return std::string(what) + " " + path + ": " + reason(code);
}

// Why the existing file at `path` with these attributes may not be replaced by a new one made
// by this user; empty when it may.
std::string replaceRefusal(const std::wstring& path, DWORD attributes);

// The spelling the file system keeps for the existing `path`: a file replaced under another
// spelling ("settings.ini" for "Settings.ini") keeps its own.
std::wstring storedSpelling(const std::wstring& path);

} // namespace brindle::win32
