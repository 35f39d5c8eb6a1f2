#pragma once
// Shared by the Win32 file services: UTF-8 paths to the wide form the system takes, and the
// system's error codes in plain words. Only *_win32.cpp files include this.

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

} // namespace brindle::win32
