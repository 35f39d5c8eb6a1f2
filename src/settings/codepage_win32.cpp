// SPDX-License-Identifier: GPL-3.0-or-later
#include "codepage.h"

#include <windows.h>

#include "textcase.h"

namespace brindle::settings::codepage {

namespace {

// The system's ANSI code page, unless that is UTF-8 (a choice Windows offers), which has no
// "legacy" bytes and needs no conversion.
UINT ansiCodePage()
{
    const UINT cp = ::GetACP();
    return cp == CP_UTF8 ? 0 : cp;
}

} // namespace

std::string legacyToUtf8(std::string_view bytes)
{
    const UINT cp = ansiCodePage();
    if (cp == 0 || bytes.empty())
        return windows1252ToUtf8(bytes);
    const int n = ::MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0)
        return windows1252ToUtf8(bytes);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    const int m = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(m > 0 ? m : 0), '\0');
    if (m > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
    return out;
}

bool writesCodePage()
{
    return ansiCodePage() != 0;
}

std::optional<std::string> fromUtf8(std::string_view utf8)
{
    const UINT cp = ansiCodePage();
    if (cp == 0 || isAscii(utf8))
        return std::string(utf8);
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          wide.data(), n);
    // No "best fit" stand-ins: a character the code page lacks must not turn into a look-alike.
    BOOL lost = FALSE;
    const int m = ::WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide.data(), n, nullptr, 0, nullptr, &lost);
    if (m <= 0 || lost)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(m), '\0');
    ::WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide.data(), n, out.data(), m, nullptr, &lost);
    if (lost || legacyToUtf8(out) != utf8)
        return std::nullopt;
    return out;
}

} // namespace brindle::settings::codepage
