#include "profiletext.h"

#include "textcase.h"

#include <algorithm>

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
    sections_.clear();
    sectionIndex_.clear();
    sections_.push_back(Section{});
    sections_[0].insertAt = textBegin_;
    sectionIndex_.emplace(std::string(), 0);
    Section* current = &sections_[0];

    std::size_t pos = textBegin_;
    while (pos < t.size()) {
        const std::size_t lineBegin = pos;
        std::size_t lineEnd = t.find_first_of("\r\n", pos);
        if (lineEnd == std::string_view::npos)
            lineEnd = t.size();
        std::size_t next = lineEnd;
        if (next < t.size())
            next += (t[next] == '\r' && next + 1 < t.size() && t[next + 1] == '\n') ? 2 : 1;
        pos = next;

        // A NUL byte ends what the line says, as it ends a C string.
        std::size_t b = lineBegin, e = std::min(lineEnd, t.find('\0', lineBegin));
        while (b < e && isProfileBlank(t[b]))
            ++b;
        while (e > b && isProfileBlank(t[e - 1]))
            --e;
        if (b == e)
            continue;

        const bool hasBreak = next > lineEnd;
        if (t[b] == '[') {
            const std::size_t close = t.rfind(']', e - 1);
            if (close != std::string_view::npos && close > b) {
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
        const std::size_t eq = t.find('=', b);
        std::size_t nameEnd = e;
        if (eq != std::string_view::npos && eq < e) {
            nameEnd = eq;
            while (nameEnd > b && isProfileBlank(t[nameEnd - 1]))
                --nameEnd;
            std::size_t vb = eq + 1;
            while (vb < e && isProfileBlank(t[vb]))
                ++vb;
            key.valueBegin = vb;
            key.valueEnd = e;
            key.hasValue = true;
        }
        key.name = std::string(t.substr(b, nameEnd - b));
        current->insertAt = hasBreak ? next : lineEnd;
        current->insertNeedsBreak = !hasBreak;
        if (current->keyIndex.try_emplace(foldCase(key.name), current->keys.size()).second)
            current->keys.push_back(std::move(key));
    }
}

const ProfileText::Section* ProfileText::findSection(std::string_view name) const
{
    auto it = sectionIndex_.find(foldCase(trimProfileBlanks(name)));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const ProfileText::Key* ProfileText::findKey(const Section& section, std::string_view key) const
{
    auto it = section.keyIndex.find(foldCase(trimProfileBlanks(key)));
    return it == section.keyIndex.end() ? nullptr : &section.keys[it->second];
}

std::optional<std::string> ProfileText::value(std::string_view section, std::string_view key) const
{
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    const Key* k = findKey(*s, key);
    if (!k || !k->hasValue)
        return std::nullopt;
    const std::string_view v = std::string_view(text()).substr(k->valueBegin, k->valueEnd - k->valueBegin);
    return toUtf8(stripQuotes(v));
}

std::optional<std::string> ProfileText::withValue(std::string_view section, std::string_view key,
                                                  std::string_view value) const
{
    const std::string_view t = text();
    const std::string_view sectionName = trimProfileBlanks(section);
    const std::string_view keyName = trimProfileBlanks(key);
    std::string out;

    if (const Section* s = findSection(sectionName)) {
        if (const Key* k = findKey(*s, keyName)) {
            if (k->hasValue && t.substr(k->valueBegin, k->valueEnd - k->valueBegin) == value)
                return std::nullopt;
            out.reserve(t.size() + value.size() + k->name.size() + 1);
            out.append(t.substr(0, k->lineBegin));
            out.append(k->name).append("=").append(value);
            out.append(t.substr(k->lineEnd));
        } else {
            out.reserve(t.size() + keyName.size() + value.size() + 5);
            out.append(t.substr(0, s->insertAt));
            if (s->insertNeedsBreak)
                out.append(kLineBreak);
            out.append(keyName).append("=").append(value).append(kLineBreak);
            out.append(t.substr(s->insertAt));
        }
    } else {
        out.reserve(t.size() + sectionName.size() + keyName.size() + value.size() + 8);
        out.append(t);
        if (t.size() > textBegin_ && t.back() != '\n' && t.back() != '\r')
            out.append(kLineBreak);
        out.append("[").append(sectionName).append("]").append(kLineBreak);
        out.append(keyName).append("=").append(value).append(kLineBreak);
    }
    return encode(std::move(out));
}

std::string ProfileText::encode(std::string text) const
{
    switch (encoding_) {
    case Encoding::Bytes:
        return text;
    case Encoding::Utf16LE:
        return "\xFF\xFE" + utf8ToUtf16(text, false);
    case Encoding::Utf16BE:
        return "\xFE\xFF" + utf8ToUtf16(text, true);
    }
    return text;
}

std::vector<std::pair<std::string, std::string>> ProfileText::names() const
{
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        if (sectionIndex_.at(foldCase(s.name)) != i)
            continue; // a later section of the same name is never reached
        for (const Key& k : s.keys)
            out.emplace_back(s.name, k.name);
    }
    return out;
}

} // namespace brindle::settings
