// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One settings file held in memory as its exact bytes plus an index of its sections and
// keys. Edits change the bytes of one line (or insert one), never anything else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brindle::settings {

class ProfileText
{
public:
    explicit ProfileText(std::string bytes = {});

    // The longest text it takes: offsets into the text are 32-bit, which keeps the index of a
    // large file small.
    static constexpr std::uint64_t kMaxTextBytes = UINT32_MAX;

    const std::string& bytes() const { return raw_; }

    // The stored value of the key, without the blanks around it and without a pair of
    // surrounding quotes, as UTF-8; nullopt when the section or key does not exist.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Setting a key: the key's line is replaced, or a line is added at the end of its section,
    // or the section is added at the end of the file.
    struct Edit
    {
        std::size_t at = 0;      // in the text as parsed
        std::size_t removed = 0; // bytes replaced at `at`
        std::string inserted;
        bool newSection = false;
    };
    // nullopt when the file already holds exactly that value. `value` is UTF-8 without line breaks.
    std::optional<Edit> edit(std::string_view section, std::string_view key, std::string_view value) const;
    // The file begins with a UTF-16 byte-order mark but is not valid UTF-16, so it is read as bytes.
    bool damagedUtf16() const;
    // The whole file as it is after the edit, in the file's own encoding.
    std::string bytesAfter(const Edit& edit) const;
    // Makes this the file after the edit; `newBytes` is what bytesAfter returned. Cheaper than
    // parsing the new bytes: only the offsets behind the edit move.
    void apply(const Edit& edit, std::string newBytes);
    // The file after the edit as the three pieces it is made of (before, inserted, after), for
    // files kept as their own bytes (not UTF-16); saves building the whole text once more.
    bool editsAsPieces() const { return encoding_ == Encoding::Bytes; }
    // An 8-bit file that begins with a UTF-8 byte-order mark.
    bool markedUtf8() const { return textBegin_ > 0; }
    std::array<std::string_view, 3> piecesAfter(const Edit& edit) const;
    // apply() without a new copy of the text: the edit is made in this object's own bytes.
    void applyInPlace(const Edit& edit);

    // The file's bytes with the key set (edit + bytesAfter); nullopt when nothing changes.
    std::optional<std::string> withValue(std::string_view section, std::string_view key,
                                         std::string_view value) const;

    // Every section and key name as found first in the file, in file order.
    std::vector<std::pair<std::string, std::string>> names() const;

private:
    struct Key
    {
        std::uint32_t nameBegin = 0, nameEnd = 0; // as written in the file
        std::uint32_t lineBegin = 0, lineEnd = 0;
        std::uint32_t valueBegin = 0, valueEnd = 0;
        bool hasValue = false;
    };
    struct Section
    {
        std::string name;
        std::size_t insertAt = 0;      // where a new key's line goes
        bool insertNeedsBreak = false; // the line before `insertAt` has no line break
        std::vector<Key> keys;         // in file order, first occurrences only
        // Where each key is in `keys`, by its folded name: open addressing, so that a file of
        // thousands of keys costs no allocation per key. Empty, or a power of two in size.
        struct Slot
        {
            std::uint32_t index; // in `keys`; kNoKey for a free slot
            std::uint32_t hash;
        };
        std::vector<Slot> table;
    };
    static constexpr std::uint32_t kNoKey = UINT32_MAX;
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
    enum class Encoding
    {
        Bytes,
        Utf16LE,
        Utf16BE
    };

    const std::string& text() const { return encoding_ == Encoding::Bytes ? raw_ : utf8_; }
    void parse();
    void moveOffsets(const Edit& edit);
    const Section* findSection(std::string_view name) const;
    const Key* findKey(const Section& section, std::string_view key) const;
    // The index in section.keys of the key whose folded name is `folded`, or kNotFound.
    std::size_t keyIndex(const Section& section, std::string_view folded, std::uint32_t hash) const;
    // Adds the key unless the section has one of that name already; false then.
    bool addKey(Section& section, const Key& key);
    static void place(std::vector<Section::Slot>& table, Section::Slot slot);
    std::string_view slice(std::size_t begin, std::size_t end) const
    {
        return std::string_view(text()).substr(begin, end - begin);
    }

    std::string raw_;
    std::string utf8_; // the text as UTF-8 when the file is UTF-16
    Encoding encoding_ = Encoding::Bytes;
    std::size_t textBegin_ = 0;     // after a UTF-8 byte-order mark
    std::vector<Section> sections_; // [0] holds the lines before the first section header
    std::unordered_map<std::string, std::size_t> sectionIndex_;

    // The section found last and where its next key probably is: reads that walk a section in
    // file order, as the windows' fills do, find their key without hashing. Each guess is
    // checked against the names in the text, so a wrong one only costs the hash lookup. So even
    // reads change the object: it is not for use by several threads at once.
    bool nameIs(const Key& key, std::string_view folded) const;
    mutable std::string lastSectionName_; // folded
    mutable std::size_t lastSection_ = static_cast<std::size_t>(-1);
    mutable std::size_t nextKey_ = 0;
};

// Blanks as the settings file knows them: white space and the old end-of-file mark (Ctrl-Z).
constexpr bool isProfileBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view trimProfileBlanks(std::string_view s);

} // namespace brindle::settings
