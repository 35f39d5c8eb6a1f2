/*
 * Reads a stored entry count, giving 0 for any text that is not one.
 */
#include "settingskeys.h"

#include <charconv>

namespace brindle::keys {

std::int16_t parseCount(std::string_view text)
{
    // One plus sign is dropped, as from_chars takes none; "+-5" keeps it and fails.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    std::int16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

} // namespace brindle::keys
