// SPDX-License-Identifier: GPL-3.0-or-later
#include "codepage.h"

#include "textcase.h"

namespace brindle::settings::codepage {

std::string legacyToUtf8(std::string_view bytes)
{
    // Files from Windows machines of western languages, where the program comes from.
    return windows1252ToUtf8(bytes);
}

bool writesCodePage()
{
    return false;
}

std::optional<std::string> fromUtf8(std::string_view utf8)
{
    return std::string(utf8);
}

} // namespace brindle::settings::codepage
