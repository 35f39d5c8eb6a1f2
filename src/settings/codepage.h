// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 8-bit encoding of settings files without a byte-order mark, which differs by system.
// Windows' profile services, through which other programs read the file, take such a file in
// the system's ANSI code page; elsewhere the store writes UTF-8, and bytes that are not UTF-8
// come from a file written on Windows.

#include <optional>
#include <string>
#include <string_view>

namespace brindle::settings::codepage {

// Bytes that are not UTF-8, read in the code page of the system that wrote them, as UTF-8.
std::string legacyToUtf8(std::string_view bytes);

// Whether 8-bit files are written in a code page rather than in UTF-8.
bool writesCodePage();

// UTF-8 text in that code page; nullopt when a character has no place in it. Where files are
// UTF-8 (writesCodePage() is false) the text is returned as it is.
std::optional<std::string> fromUtf8(std::string_view utf8);

} // namespace brindle::settings::codepage
