// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletext.h"

#include <algorithm>
#include <cstring>

#include "textcase.h"

namespace brindle::settings {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// A value that both begins and ends with the same quote character loses that pair.
std::string_view stripQuotes(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// FNV-1a over a folded name.
std::uint32_t hashOf(std::string_view folded)
{
    std::uint32_t h = 2166136261u;
    for (char c : folded)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

} // namespace

std::string_view trimProfileBlanks(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isProfileBlank(s[b]))
        ++b;
    while (e > b && isProfileBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

ProfileText::ProfileText(std::string bytes) : raw_(std::move(bytes))
{
    if (startsWith(raw_, "\xFF\xFE") || startsWith(raw_, "\xFE\xFF")) {
        const bool big = raw_[0] == '\xFE';
        if (utf16ToUtf8(std::string_view(raw_).substr(2), big, utf8_))
            encoding_ = big ? Encoding::Utf16BE : Encoding::Utf16LE;
        else
            utf8_.clear(); // not clean UTF-16: handled as plain bytes so that nothing changes
    }
    if (encoding_ == Encoding::Bytes && startsWith(raw_, "\xEF\xBB\xBF"))
        textBegin_ = 3;
    parse();
}

void ProfileText::parse()
{
    const std::string_view t = text();
    const char* const data = t.data();
    const std::size_t size = t.size();
    sections_.clear();
    sectionIndex_.clear();
    lastSection_ = static_cast<std::size_t>(-1);
    sections_.push_back(Section{});
    sections_[0].insertAt = textBegin_;
    sectionIndex_.emplace(std::string(), 0);
    Section* current = &sections_[0];

    auto nextOf = [&](char c, std::size_t from) {
        const void* p = std::memchr(data + from, c, size - from);
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - data) : size;
    };
    // Where the next CR and LF are; each is looked for again only once it has been passed, so
    // files with one kind of line break cost one scan for the other kind.
    std::size_t nextCr = nextOf('\r', textBegin_), nextLf = nextOf('\n', textBegin_);

    std::size_t pos = textBegin_;
    while (pos < size) {
        const std::size_t lineBegin = pos;
        if (nextCr < pos)
            nextCr = nextOf('\r', pos);
        if (nextLf < pos)
            nextLf = nextOf('\n', pos);
        const std::size_t lineEnd = std::min(nextCr, nextLf);
        std::size_t next = lineEnd;
        if (next < size)
            next += (data[next] == '\r' && next + 1 < size && data[next + 1] == '\n') ? 2 : 1;
        pos = next;

        // A NUL byte ends what the line says, as it ends a C string.
        std::size_t e = lineEnd;
        if (const void* nul = std::memchr(data + lineBegin, '\0', lineEnd - lineBegin))
            e = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
        std::size_t b = lineBegin;
        while (b < e && isProfileBlank(data[b]))
            ++b;
        while (e > b && isProfileBlank(data[e - 1]))
            --e;
        if (b == e)
            continue;

        const bool hasBreak = next > lineEnd;
        if (data[b] == '[') {
            // The last ']' of this line closes the name; the search stays inside the line so
            // that lines which never close cost no more than their own length.
            const std::size_t inner = t.substr(b + 1, e - b - 1).rfind(']');
            if (inner != std::string_view::npos) {
                const std::size_t close = b + 1 + inner;
                sections_.push_back(Section{});
                current = &sections_.back();
                current->name = std::string(trimProfileBlanks(t.substr(b + 1, close - b - 1)));
                current->insertAt = hasBreak ? next : lineEnd;
                current->insertNeedsBreak = !hasBreak;
                sectionIndex_.try_emplace(foldCase(current->name), sections_.size() - 1);
                continue;
            }
        }

        Key key;
        key.lineBegin = lineBegin;
        key.lineEnd = lineEnd;
        key.nameBegin = b;
        key.nameEnd = e;
        if (const void* eq = std::memchr(data + b, '=', e - b)) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(eq) - data);
            key.nameEnd = at;
            while (key.nameEnd > b && isProfileBlank(data[key.nameEnd - 1]))
                --key.nameEnd;
            std::size_t vb = at + 1;
            while (vb < e && isProfileBlank(data[vb]))
                ++vb;
            key.valueBegin = vb;
            key.valueEnd = e;
            key.hasValue = true;
        }
        current->insertAt = hasBreak ? next : lineEnd;
        current->insertNeedsBreak = !hasBreak;
        addKey(*current, key);
    }
}

std::size_t ProfileText::keyIndex(const Section& section, std::string_view folded, std::uint32_t hash) const
{
    if (section.table.empty())
        return kNotFound;
    const std::size_t mask = section.table.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Section::Slot& slot = section.table[i];
        if (slot.index == kNoKey)
            return kNotFound;
        if (slot.hash == hash && nameIs(section.keys[slot.index], folded))
            return slot.index;
    }
}

void ProfileText::place(std::vector<Section::Slot>& table, Section::Slot slot)
{
    const std::size_t mask = table.size() - 1;
    std::size_t i = slot.hash & mask;
    while (table[i].index != kNoKey)
        i = (i + 1) & mask;
    table[i] = slot;
}

bool ProfileText::addKey(Section& section, const Key& key)
{
    const std::string folded = foldCase(slice(key.nameBegin, key.nameEnd));
    const std::uint32_t hash = hashOf(folded);
    if (keyIndex(section, folded, hash) != kNotFound)
        return false;
    // At most three quarters full, so that a search soon meets a free slot.
    if ((section.keys.size() + 1) * 4 > section.table.size() * 3) {
        std::vector<Section::Slot> old = std::move(section.table);
        section.table.assign(std::max<std::size_t>(16, old.size() * 2), Section::Slot{kNoKey, 0});
        for (const Section::Slot& slot : old)
            if (slot.index != kNoKey)
                place(section.table, slot);
    }
    place(section.table, Section::Slot{static_cast<std::uint32_t>(section.keys.size()), hash});
    section.keys.push_back(key);
    return true;
}

const ProfileText::Section* ProfileText::findSection(std::string_view name) const
{
    std::string folded = foldCase(trimProfileBlanks(name));
    if (lastSection_ < sections_.size() && folded == lastSectionName_)
        return &sections_[lastSection_];
    auto it = sectionIndex_.find(folded);
    if (it == sectionIndex_.end())
        return nullptr;
    lastSection_ = it->second;
    lastSectionName_ = std::move(folded);
    nextKey_ = 0;
    return &sections_[lastSection_];
}

bool ProfileText::nameIs(const Key& key, std::string_view folded) const
{
    return foldsTo(slice(key.nameBegin, key.nameEnd), folded);
}

const ProfileText::Key* ProfileText::findKey(const Section& section, std::string_view key) const
{
    const std::string folded = foldCase(trimProfileBlanks(key));
    // Keys hold first occurrences only, so a key whose name matches is the one the index names.
    const bool walking = lastSection_ < sections_.size() && &section == &sections_[lastSection_];
    if (walking) {
        const std::size_t end = std::min(nextKey_ + 2, section.keys.size());
        for (std::size_t j = nextKey_; j < end; ++j) {
            if (nameIs(section.keys[j], folded)) {
                nextKey_ = j + 1;
                return &section.keys[j];
            }
        }
    }
    const std::size_t found = keyIndex(section, folded, hashOf(folded));
    if (found == kNotFound)
        return nullptr;
    if (walking)
        nextKey_ = found + 1;
    return &section.keys[found];
}

std::optional<std::string> ProfileText::value(std::string_view section, std::string_view key) const
{
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    const Key* k = findKey(*s, key);
    if (!k || !k->hasValue)
        return std::nullopt;
    return toUtf8(stripQuotes(slice(k->valueBegin, k->valueEnd)));
}

std::optional<ProfileText::Edit> ProfileText::edit(std::string_view section, std::string_view key,
                                                   std::string_view value) const
{
    // A UTF-16 file is edited as UTF-8, so a name in the code page is converted on its own: mixed
    // into the text it would make all of it read as code page text.
    const bool utf16 = encoding_ != Encoding::Bytes;
    const std::string sectionName =
        utf16 ? toUtf8(trimProfileBlanks(section)) : std::string(trimProfileBlanks(section));
    const std::string keyName = utf16 ? toUtf8(trimProfileBlanks(key)) : std::string(trimProfileBlanks(key));
    // A file that already holds code page text gets its new values in the code page too, where
    // they fit: one file in one encoding, as the program that wrote it expects.
    std::string coded;
    if (!utf16 && !isAscii(value) && !isValidUtf8(text()))
        if (std::optional<std::string> cp = toCp1252(value))
            coded = std::move(*cp), value = coded;
    Edit edit;
    const Section* s = findSection(sectionName);
    if (!s) {
        edit.newSection = true;
        edit.at = text().size();
        if (edit.at > textBegin_ && text().back() != '\n' && text().back() != '\r')
            edit.inserted.append(kLineBreak);
        edit.inserted.append("[").append(sectionName).append("]").append(kLineBreak);
        edit.inserted.append(keyName).append("=").append(value).append(kLineBreak);
    } else if (const Key* k = findKey(*s, keyName)) {
        // A value that reads as the one given stays as it is written (quoted, in the code page).
        if (k->hasValue && (slice(k->valueBegin, k->valueEnd) == value ||
                            toUtf8(stripQuotes(slice(k->valueBegin, k->valueEnd))) == toUtf8(value)))
            return std::nullopt;
        // The line's indentation stays: it may be what keeps the name from being read otherwise.
        edit.at = k->nameBegin;
        edit.removed = k->lineEnd - k->nameBegin;
        edit.inserted.append(slice(k->nameBegin, k->nameEnd)).append("=").append(value);
    } else {
        edit.at = s->insertAt;
        if (s->insertNeedsBreak)
            edit.inserted.append(kLineBreak);
        edit.inserted.append(keyName).append("=").append(value).append(kLineBreak);
    }
    return edit;
}

bool ProfileText::damagedUtf16() const
{
    return encoding_ == Encoding::Bytes && (startsWith(raw_, "\xFF\xFE") || startsWith(raw_, "\xFE\xFF"));
}

std::string ProfileText::bytesAfter(const Edit& edit) const
{
    std::string out;
    const std::string& t = text();
    out.reserve(t.size() + edit.inserted.size() + 2);
    if (encoding_ != Encoding::Bytes)
        out.append(encoding_ == Encoding::Utf16LE ? "\xFF\xFE" : "\xFE\xFF");
    std::string body;
    std::string& target = encoding_ == Encoding::Bytes ? out : body;
    target.append(t, 0, edit.at).append(edit.inserted).append(t, edit.at + edit.removed, std::string::npos);
    if (encoding_ != Encoding::Bytes)
        out.append(utf8ToUtf16(body, encoding_ == Encoding::Utf16BE));
    return out;
}

std::array<std::string_view, 3> ProfileText::piecesAfter(const Edit& edit) const
{
    const std::string_view t = raw_;
    return {t.substr(0, edit.at), std::string_view(edit.inserted), t.substr(edit.at + edit.removed)};
}

void ProfileText::apply(const Edit& edit, std::string newBytes)
{
    if (edit.newSection || encoding_ != Encoding::Bytes) {
        *this = ProfileText(std::move(newBytes));
        return;
    }
    raw_ = std::move(newBytes);
    moveOffsets(edit);
}

void ProfileText::applyInPlace(const Edit& edit)
{
    if (encoding_ != Encoding::Bytes) {
        *this = ProfileText(bytesAfter(edit));
        return;
    }
    raw_.replace(edit.at, edit.removed, edit.inserted);
    if (edit.newSection)
        parse();
    else
        moveOffsets(edit);
}

void ProfileText::moveOffsets(const Edit& edit)
{
    const std::ptrdiff_t delta =
        static_cast<std::ptrdiff_t>(edit.inserted.size()) - static_cast<std::ptrdiff_t>(edit.removed);
    // Lines that begin at or after the end of the edit move by delta; the others stay.
    const std::size_t end = edit.at + edit.removed;
    auto moved = [delta](std::size_t offset) {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + delta);
    };
    Section* target = nullptr;
    Key* replaced = nullptr;
    for (Section& s : sections_) {
        for (Key& k : s.keys) {
            if (edit.removed && k.nameBegin == edit.at) {
                replaced = &k;
            } else if (k.lineBegin >= end) {
                for (std::uint32_t* o :
                     {&k.lineBegin, &k.lineEnd, &k.nameBegin, &k.nameEnd, &k.valueBegin, &k.valueEnd})
                    *o = moved(*o);
            }
        }
        if (!edit.removed && s.insertAt == edit.at && !target)
            target = &s;
        else if (s.insertAt >= end)
            s.insertAt = moved(s.insertAt);
    }

    // The edited line: name "=" value, with the value's trailing blanks outside it.
    const std::string_view t = raw_;
    auto describe = [&](Key& k, std::size_t lineBegin, std::size_t nameBegin, std::size_t lineEnd) {
        const std::size_t eq = t.find('=', nameBegin);
        k.lineBegin = lineBegin;
        k.lineEnd = lineEnd;
        k.nameBegin = nameBegin;
        k.nameEnd = eq;
        k.valueBegin = eq + 1;
        k.valueEnd = lineEnd;
        while (k.valueEnd > k.valueBegin && isProfileBlank(t[k.valueEnd - 1]))
            --k.valueEnd;
        k.hasValue = true;
    };
    if (replaced) {
        describe(*replaced, replaced->lineBegin, edit.at, edit.at + edit.inserted.size());
        return;
    }
    if (!target) { // cannot happen for an edit made by this object; stay correct regardless
        *this = ProfileText(std::move(raw_));
        return;
    }
    const std::size_t lineBegin = edit.at + (target->insertNeedsBreak ? kLineBreak.size() : 0);
    const std::size_t lineEnd = edit.at + edit.inserted.size() - kLineBreak.size();
    Key key;
    describe(key, lineBegin, lineBegin, lineEnd);
    target->insertAt = edit.at + edit.inserted.size();
    target->insertNeedsBreak = false;
    addKey(*target, key);
}

std::optional<std::string> ProfileText::withValue(std::string_view section, std::string_view key,
                                                  std::string_view value) const
{
    const std::optional<Edit> e = edit(section, key, value);
    if (!e)
        return std::nullopt;
    return bytesAfter(*e);
}

std::vector<std::pair<std::string, std::string>> ProfileText::names() const
{
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        if (sectionIndex_.at(foldCase(s.name)) != i)
            continue; // a later section of the same name is never reached
        for (const Key& k : s.keys)
            out.emplace_back(s.name, std::string(slice(k.nameBegin, k.nameEnd)));
    }
    return out;
}

} // namespace brindle::settings
