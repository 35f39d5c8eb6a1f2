// SPDX-License-Identifier: GPL-3.0-or-later
#include "textcase.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "codepage.h"

namespace brindle::settings {

namespace {

// Windows-1252 code points for 0x80..0x9F; the five unassigned bytes map to themselves,
// as Windows' own conversion does.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes one code point in 1 to 4 bytes, chosen by its range; for U+20AC the three-byte branch
// gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i, char32_t* decoded)
{
    // Needs i < s.size(). The lead byte sets the length, its payload bits and the least code point
    // of that length, so an overlong form such as C0 80 is refused below.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        if (decoded)
            *decoded = b0;
        return 1;
    }
    std::size_t len;
    char32_t c;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte (80..BF) or F8..FF cannot begin a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is not one.
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Leads F5..F7 pass the mask above but land past U+10FFFF here; encoded surrogates are refused
    // too.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    if (decoded)
        *decoded = c;
    return len;
}

// Where the run of ASCII bytes that starts at `i` ends.
std::size_t asciiPrefixLength(std::string_view s, std::size_t i)
{
    // memcpy lets the word load ignore alignment; a word with any high bit set stops the wide
    // loop, and the byte loop finds the exact byte.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & kHighBits)
            break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

// Lowers only the listed ranges; every other code point comes back unchanged.
char32_t lowerCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Latin-1 À..Þ without ×, Greek Α..Ϋ without the unassigned U+03A2, and Cyrillic А..Я sit 32
    // below their small letters.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c == 0x178)
        return 0xFF;
    // In these Latin Extended-A runs capitals are at even code points with the small letter next,
    // so setting bit 0 lowers: U+0100 gives U+0101.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1;
    // Here capitals are odd; U+0139 gives U+013A, and an even code point is already small.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c;
    return c;
}

} // namespace

bool isAscii(std::string_view bytes)
{
    return asciiPrefixLength(bytes, 0) == bytes.size();
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        // Settings are mostly ASCII: runs of it are passed over eight bytes at a time.
        i = asciiPrefixLength(bytes, i);
        if (i == bytes.size())
            break;
        std::size_t n = utf8SequenceAt(bytes, i, nullptr);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// Text that is already valid UTF-8, ASCII included, never reaches the code-page conversion.
std::string toUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return codepage::legacyToUtf8(bytes);
}

std::string windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes outside 80..9F keep their value as the code point; 0x80 becomes U+20AC.
        appendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    return out;
}

std::optional<std::string> toCp1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t n = utf8SequenceAt(utf8, i, &c);
        if (n == 0)
            return std::nullopt;
        i += n;
        // These code points equal their byte; others are searched among the 32 entries, and the
        // entry at k is byte 0x80 + k.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        std::size_t k = 0;
        while (k < std::size(kCp1252High) && kCp1252High[k] != c)
            ++k;
        if (k == std::size(kCp1252High))
            return std::nullopt;
        out += static_cast<char>(0x80 + k);
    }
    // Code page bytes that happen to form UTF-8 would be read as UTF-8, as other characters.
    if (toUtf8(out) != utf8)
        return std::nullopt;
    // U+00C3 U+00A9 would give C3 A9, which reads back as UTF-8 é, so such text got nullopt above.
    return out;
}

std::string foldCase(std::string_view name)
{
    std::string out;
    if (isAscii(name)) {
        out.assign(name);
        for (char& ch : out)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch + 32);
        return out;
    }
    // Code-page bytes are converted to UTF-8 first, then each character is lowered and encoded
    // again.
    const std::string text = toUtf8(name);
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t n = utf8SequenceAt(text, i, &c);
        appendUtf8(out, lowerCase(c));
        i += n;
    }
    return out;
}

bool foldsTo(std::string_view name, std::string_view folded)
{
    // A non-ASCII name is folded whole; an ASCII one is compared byte by byte with no allocation.
    if (!isAscii(name))
        return foldCase(name) == folded;
    if (name.size() != folded.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != folded[i])
            return false;
    }
    return true;
}

std::size_t utf8PrefixLength(std::string_view utf8, std::size_t maxChars)
{
    // Every character takes at least one byte: a text of no more bytes fits as it is.
    if (utf8.size() <= maxChars)
        return utf8.size();
    std::size_t i = 0;
    for (std::size_t chars = 0; i < utf8.size() && chars < maxChars; ++chars) {
        std::size_t n = utf8SequenceAt(utf8, i, nullptr);
        // A byte that starts no valid sequence counts as one one-byte character, so the loop
        // always advances; "héllo" with 2 characters gives 3.
        i += n ? n : 1;
    }
    return i;
}

bool utf16ToUtf8(std::string_view utf16, bool bigEndian, std::string& out)
{
    // out is cleared only after this check; on a later failure it holds what was converted so far.
    if (utf16.size() % 2 != 0)
        return false;
    out.clear();
    out.reserve(utf16.size());
    auto unitAt = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(utf16[i]);
        const auto b = static_cast<unsigned char>(utf16[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i < utf16.size(); i += 2) {
        char32_t c = unitAt(i);
        if (c >= 0xDC00 && c <= 0xDFFF)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a whole unit after it: fewer than four bytes left fails.
            if (i + 3 >= utf16.size())
                return false;
            const char32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUtf8(out, c);
    }
    return true;
}

std::string utf8ToUtf16(std::string_view utf8, bool bigEndian)
{
    std::string out;
    out.reserve(utf8.size() * 2);
    auto put = [&](char16_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    // The input goes through toUtf8 first, so code-page text is converted too; no byte-order mark
    // is written.
    const std::string text = toUtf8(utf8);
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        i += utf8SequenceAt(text, i, &c);
        if (c >= 0x10000) {
            // U+1F600 becomes 0xF600 here and is written as D83D DE00.
            c -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (c >> 10)));
            put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            put(static_cast<char16_t>(c));
        }
    }
    return out;
}

} // namespace brindle::settings
