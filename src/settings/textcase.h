// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text helpers of the settings store: the file is 8-bit text that may hold UTF-8 or,
// when written on Windows, the system's code page; names match without regard to case.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brindle::settings {

bool isAscii(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8: unchanged when they are valid UTF-8, otherwise read in the code page
// of the system that wrote them (see codepage.h).
std::string toUtf8(std::string_view bytes);
// The bytes read as Windows-1252.
std::string windows1252ToUtf8(std::string_view bytes);
// The UTF-8 text in Windows-1252 bytes that read back as that same text; nothing when a
// character has no place in the code page or the bytes would read as other text.
std::optional<std::string> toCp1252(std::string_view utf8);

// A form of the name for comparing without regard to letter case (UTF-8).
std::string foldCase(std::string_view name);
// foldCase(name) == folded, without building the folded name when `name` is ASCII.
bool foldsTo(std::string_view name, std::string_view folded);

// Byte length of the first `maxChars` characters of valid UTF-8 text.
std::size_t utf8PrefixLength(std::string_view utf8, std::size_t maxChars);

// UTF-16 files (with a byte-order mark) are handled as UTF-8 inside; these convert only
// when the round trip is exact, so no byte of a damaged file is ever changed.
bool utf16ToUtf8(std::string_view utf16, bool bigEndian, std::string& out);
std::string utf8ToUtf16(std::string_view utf8, bool bigEndian);

} // namespace brindle::settings
