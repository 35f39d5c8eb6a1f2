// SPDX-License-Identifier: GPL-3.0-or-later
// Takes any bytes as Settings.ini, writes one key through WriteINI and checks that the key
// reads back, that every other key reads as before, and that the file on disk changed by one
// line (or one inserted line, or one appended section) and nothing else.
//
// Input layout: the control bytes are taken from the end of the input, the rest is the file.
// Keeping the file at the front means a plain INI file is already a useful input.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modINI.h"
#include "profilestore.h"

namespace {

namespace bs = brindle::settings;

constexpr std::int32_t kBigBuffer = 100000;
const std::string kFileName = "Settings.ini";

using Name = std::pair<std::string, std::string>; // section, key

// ---------------------------------------------------------------------------------------------
// Reporting

std::string esc(std::string_view s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

struct Context
{
    std::string oldBytes, section, key, value;
    bool haveFile = true;
    std::optional<std::string> newBytes;
};
Context g_ctx; // what the current run is doing, for the failure message

void removeFolder();

[[noreturn]] void failure(const std::string& what)
{
    std::fprintf(stderr,
                 "\n==== settings check failed: %s\n  file before: %s\n  section: %s\n  key: %s\n"
                 "  value: %s\n  file existed: %d\n  file after: %s\n",
                 what.c_str(), esc(g_ctx.oldBytes).c_str(), esc(g_ctx.section).c_str(),
                 esc(g_ctx.key).c_str(), esc(g_ctx.value).c_str(), g_ctx.haveFile ? 1 : 0,
                 g_ctx.newBytes ? esc(*g_ctx.newBytes).c_str() : "(none)");
    removeFolder(); // abort() skips the atexit handler; the message above says it all
    std::abort();
}

// ---------------------------------------------------------------------------------------------
// The documented rules, written out independently of the store's own helpers

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

void putUtf8(std::string& out, std::uint32_t c)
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

bool validUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t c, min;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 2, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4, c = b & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (s.size() - i < n)
            return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (t & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

// Windows-1252, with its five unassigned bytes kept as the same code points.
std::string fromCp1252(std::string_view s)
{
    static const std::uint16_t high[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                           0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                           0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
    std::string out;
    for (unsigned char c : s)
        putUtf8(out, c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c);
    return out;
}

std::string asUtf8(std::string_view s)
{
    return validUtf8(s) ? std::string(s) : fromCp1252(s);
}

// The value as it goes into the file: UTF-8, one line.
std::string storedForm(std::string_view value)
{
    std::string v = asUtf8(value);
    for (char& c : v)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return v;
}

// What reading a value stored as `stored` gives back.
std::string readBackOf(std::string_view stored)
{
    std::string_view v = trim(stored);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// The first `chars` characters of valid UTF-8.
std::string firstChars(std::string_view s, std::int64_t chars)
{
    if (chars <= 0)
        return {};
    std::size_t i = 0;
    for (std::int64_t n = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == chars)
            break;
    }
    return std::string(s.substr(0, i));
}

bool hasBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Names that could not be read back as themselves are refused.
bool refused(std::string_view section, std::string_view key)
{
    if (hasBreakOrNul(section))
        return true; // a ']' is fine: the last one on a header line closes the name
    const std::string_view k = trim(key);
    return k.empty() || k.front() == '[' || k.find('=') != std::string_view::npos || hasBreakOrNul(key);
}

// The store may also refuse a key name that begins like a byte-order mark (at the start of a
// file it would turn into one), and any write to a file that starts with a UTF-16 byte-order
// mark without being UTF-16 (the write could make it UTF-16). Refusing is one correct outcome
// there; writing is the other, and then everything below must hold as usual.
bool startsLikeBom(std::string_view s)
{
    return s.substr(0, 3) == "\xEF\xBB\xBF" || s.substr(0, 2) == "\xFF\xFE" || s.substr(0, 2) == "\xFE\xFF";
}

// Letter case as the settings file ignores it: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals; names that are not UTF-8 are Windows-1252 text.
std::uint32_t lower(std::uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 0xC0 && c <= 0xDE)
        return c == 0xD7 ? c : c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x178)
            return 0xFF;
        const bool evenUpper = c <= 0x137 || (c >= 0x14A && c <= 0x177);
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (evenUpper && c % 2 == 0)
            return c + 1;
        if (oddUpper && c % 2 == 1)
            return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    return c;
}

std::string fold(std::string_view name)
{
    const std::string text = asUtf8(trim(name));
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        std::uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        putUtf8(out, lower(c));
        i += n;
    }
    return out;
}

bool sameName(const Name& a, const Name& b)
{
    return fold(a.first) == fold(b.first) && fold(a.second) == fold(b.second);
}

enum class Encoding
{
    Bytes,
    Utf16LE,
    Utf16BE
};

// A file with a UTF-16 byte-order mark is UTF-16 only when all of it decodes.
std::optional<std::string> decodeUtf16(std::string_view b, bool big)
{
    if (b.size() % 2 != 0)
        return std::nullopt;
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto x = static_cast<unsigned char>(b[i]), y = static_cast<unsigned char>(b[i + 1]);
        return big ? (x << 8) | y : (y << 8) | x;
    };
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        std::uint32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF)
            return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 2 >= b.size())
                return std::nullopt;
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        putUtf8(out, c);
    }
    return out;
}

// The file's encoding and its text (UTF-8 for UTF-16 files, without a UTF-8 byte-order mark).
std::pair<Encoding, std::string> textOf(std::string_view bytes)
{
    const std::string_view bom = bytes.substr(0, 2);
    if (bom == "\xFF\xFE" || bom == "\xFE\xFF") {
        const bool big = bom == "\xFE\xFF";
        if (auto t = decodeUtf16(bytes.substr(2), big))
            return {big ? Encoding::Utf16BE : Encoding::Utf16LE, std::move(*t)};
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return {Encoding::Bytes, std::string(bytes)};
}

// Lines with their line breaks: CR LF, CR or LF.
std::vector<std::string_view> splitLines(std::string_view t)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < t.size()) {
        std::size_t end = t.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.push_back(t.substr(pos));
            break;
        }
        end += (t[end] == '\r' && end + 1 < t.size() && t[end + 1] == '\n') ? 2 : 1;
        lines.push_back(t.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

std::string_view bodyOf(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

std::string_view breakOf(std::string_view line)
{
    return line.substr(bodyOf(line).size());
}

// The name part of a key line as the file shows it; a NUL byte ends what a line says.
std::string_view keyNameOf(std::string_view body)
{
    body = body.substr(0, body.find('\0'));
    return trim(body.substr(0, body.find('=')));
}

// What a file says, read by the documented rules: the first section of a name counts, and in it
// the first key of a name; a NUL byte ends what a line says; a header's last ']' closes its name.
struct Model
{
    struct Key
    {
        std::string name;
        bool hasValue = false;
        std::string value; // as written, without the blanks around it
    };
    struct Section
    {
        std::string name;
        std::vector<Key> keys;
    };
    std::vector<Section> sections; // [0]: the lines before the first header

    static const Key* find(const std::vector<Key>& keys, std::string_view name)
    {
        for (const Key& k : keys)
            if (fold(k.name) == fold(name))
                return &k;
        return nullptr;
    }
    const Section* section(std::string_view name) const
    {
        for (const Section& s : sections)
            if (fold(s.name) == fold(name))
                return &s;
        return nullptr;
    }
    // What ReadINI must give with a buffer large enough.
    std::string read(const Name& n) const
    {
        const Section* s = section(n.first);
        const Key* k = s ? find(s->keys, n.second) : nullptr;
        return k && k->hasValue ? asUtf8(readBackOf(k->value)) : std::string();
    }
    std::vector<Name> names() const
    {
        std::vector<Name> out;
        for (const Section& s : sections)
            for (const Key& k : s.keys)
                out.emplace_back(s.name, k.name);
        return out;
    }
};

Model readModel(std::string_view text)
{
    Model m;
    m.sections.emplace_back();
    Model::Section* current = &m.sections[0];
    for (std::string_view line : splitLines(text)) {
        std::string_view body = bodyOf(line);
        body = trim(body.substr(0, body.find('\0')));
        if (body.empty())
            continue;
        const std::size_t close = body.rfind(']');
        if (body.front() == '[' && close != std::string_view::npos && close > 0) {
            const std::string name(trim(body.substr(1, close - 1)));
            if (m.section(name)) {
                current = nullptr; // a later section of a known name is never read
            } else {
                m.sections.push_back({name, {}});
                current = &m.sections.back();
            }
            continue;
        }
        if (!current)
            continue;
        Model::Key key;
        const std::size_t eq = body.find('=');
        key.name = std::string(trim(body.substr(0, eq)));
        if (eq != std::string_view::npos) {
            key.hasValue = true;
            key.value = std::string(trim(body.substr(eq + 1)));
        }
        if (!Model::find(current->keys, key.name))
            current->keys.push_back(std::move(key));
    }
    return m;
}

// Blanks around a value are not part of it, so the store may write them or not.
// Whether the file being written already held Windows-1252 text: new values then go into it in
// the code page where they read back the same.
bool g_codePageFile = false;

bool holdsValue(std::string_view written, std::string_view stored)
{
    if (trim(written) == trim(stored))
        return true;
    return g_codePageFile && !validUtf8(written) && trim(asUtf8(written)) == trim(stored);
}

bool isNewKeyLine(std::string_view line, std::string_view key, std::string_view stored)
{
    if (breakOf(line) != "\r\n")
        return false;
    const std::string_view body = bodyOf(line);
    const std::size_t eq = body.find('=');
    if (eq == std::string_view::npos || !holdsValue(body.substr(eq + 1), stored))
        return false;
    const std::string_view name = body.substr(0, eq);
    return trim(name) == name && fold(name) == fold(key);
}

bool isNewHeaderLine(std::string_view line, std::string_view section)
{
    if (breakOf(line) != "\r\n")
        return false;
    const std::string_view body = bodyOf(line);
    if (body.size() < 2 || body.front() != '[' || body.back() != ']')
        return false;
    const std::string_view name = body.substr(1, body.size() - 2);
    return trim(name) == name && fold(name) == fold(section);
}

// The new text must be the old one with one key line replaced, or one key line inserted, or one
// section with its key appended; a last line without a line break may gain one first.
void checkOneLineChange(std::string_view oldText, std::string_view newText, const Name& name,
                        std::string_view stored)
{
    if (oldText == newText)
        return;
    const auto o = splitLines(oldText), n = splitLines(newText);
    std::size_t p = 0;
    while (p < o.size() && p < n.size() && o[p] == n[p])
        ++p;
    std::size_t s = 0;
    while (s < o.size() - p && s < n.size() - p && o[o.size() - 1 - s] == n[n.size() - 1 - s])
        ++s;
    const std::vector<std::string_view> om(o.begin() + p, o.end() - s), nm(n.begin() + p, n.end() - s);

    // One key line rewritten in place, keeping its indentation, its name as written and its line break.
    if (om.size() == 1 && nm.size() == 1 && breakOf(om[0]) == breakOf(nm[0])) {
        const std::string_view oldBody = bodyOf(om[0]);
        std::size_t indent = 0;
        while (indent < oldBody.size() && isBlank(oldBody[indent]))
            ++indent;
        std::string_view body = bodyOf(nm[0]);
        if (body.substr(0, indent) != oldBody.substr(0, indent))
            failure("the rewritten line lost its indentation: old line " + esc(om[0]) + ", new line " +
                    esc(nm[0]));
        body.remove_prefix(indent);
        const std::size_t eq = body.find('=');
        if (eq != std::string_view::npos && holdsValue(body.substr(eq + 1), stored) &&
            body.substr(0, eq) == keyNameOf(bodyOf(om[0])) && fold(body.substr(0, eq)) == fold(name.second))
            return;
        failure("the rewritten line is not the key's line with the new value: old line " + esc(om[0]) +
                ", new line " + esc(nm[0]));
    }

    std::size_t i = 0;
    if (om.size() == 1) {
        // Only the last line, when it has no line break, may change: by gaining one.
        if (s != 0 || p + 1 != o.size() || !breakOf(om[0]).empty() || nm.empty() ||
            nm[0] != std::string(om[0]) + "\r\n")
            failure("more than one line of the file changed: old " + esc(oldText) + " new " + esc(newText));
        i = 1;
    } else if (!om.empty()) {
        failure("more than one line of the file changed: old " + esc(oldText) + " new " + esc(newText));
    }
    const std::size_t added = nm.size() - i;
    if (added == 1 && isNewKeyLine(nm[i], name.second, stored))
        return;
    if (added == 2 && s == 0 && isNewHeaderLine(nm[i], name.first) &&
        isNewKeyLine(nm[i + 1], name.second, stored))
        return;
    failure("the inserted text is not one key line (or one section with its key line) at a line "
            "boundary: old " +
            esc(oldText) + " new " + esc(newText));
}

// ---------------------------------------------------------------------------------------------
// The program folder

std::string g_folder;

void removeFolder()
{
    if (DIR* d = ::opendir(g_folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                ::unlink((g_folder + "/" + n).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(g_folder.c_str());
}

std::vector<std::string> entries()
{
    std::vector<std::string> out;
    DIR* d = ::opendir(g_folder.c_str());
    if (!d)
        failure("cannot list the program folder");
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            out.push_back(n);
    }
    ::closedir(d);
    return out;
}

void setUpFolder()
{
    // tmpfs keeps the store's fsync calls cheap.
    std::string base = "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) {
        const char* t = std::getenv("TMPDIR");
        base = t && *t ? t : "/tmp";
    }
    std::string tmpl = base + "/brindle-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_folder = tmpl;
    bs::setProgramFolder(g_folder);
    std::atexit(removeFolder);
    static const bs::FailureSubscription reads = bs::onReadFailure([](const bs::ProfileFailure& f) {
        failure("read failure reported for " + f.path + ": " + f.reason);
    });
}

void writeFile(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        failure("cannot create the settings file");
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0)
            failure("cannot write the settings file");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
}

// The one file in the folder, or nullopt when there is none.
std::optional<std::string> currentFile()
{
    const auto names = entries();
    if (names.empty())
        return std::nullopt;
    if (names.size() != 1) {
        std::string list;
        for (const auto& n : names)
            list += esc(n) + " ";
        failure("the program folder holds more than the settings file: " + list);
    }
    std::string bytes;
    const std::string path = g_folder + "/" + names[0];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failure("cannot open the settings file after the write");
    char buf[8192];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Input

// Reads control bytes from the end of the input; what is left at the front is the file.
class Tail
{
public:
    Tail(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return size_ ? data_[--size_] : 0; }
    std::string bytes(std::size_t maxLen)
    {
        std::size_t len = byte() % (maxLen + 1);
        if (len > size_)
            len = size_;
        size_ -= len;
        return std::string(reinterpret_cast<const char*>(data_) + size_, len);
    }
    std::string_view rest() const { return {reinterpret_cast<const char*>(data_), size_}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The same name as the store matches it: other letter case, blanks around.
std::string variantOf(std::string_view name, std::uint8_t bits)
{
    static const char* const pads[] = {"", " ", "\t", " \x1a", "\v\f ", "\x1a"};
    std::string out = pads[bits % 6];
    std::size_t n = 0;
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter && ((bits & 0x40) || (n++ % 2 == 0)))
            c = static_cast<char>(c ^ 0x20);
        out += c;
    }
    return out + pads[(bits >> 3) % 6];
}

std::string read(const Name& n, std::int32_t width, const std::string& fileName)
{
    std::string v = ReadINI(n.first, n.second, fileName, width, "");
    if (!validUtf8(v))
        failure("ReadINI returned invalid UTF-8 for " + esc(n.first) + "/" + esc(n.second) + ": " + esc(v));
    return v;
}

bool g_expectRefusal = false;
int g_refusals = 0;

// The choices of one edit, taken from the input's tail.
struct EditChoice
{
    std::uint8_t mode = 0, pickA = 0, pickB = 0, bits = 0;
    std::int32_t smallWidth = 0;
    std::string freshA, freshB, freshValue;
};

EditChoice takeChoice(Tail& tail)
{
    EditChoice c;
    c.mode = tail.byte();
    c.pickA = tail.byte(), c.pickB = tail.byte(), c.bits = tail.byte();
    c.smallWidth = static_cast<std::int32_t>(tail.byte()) - 8;
    c.freshA = tail.bytes(24), c.freshB = tail.bytes(24), c.freshValue = tail.bytes(48);
    return c;
}

// One WriteINI on the file as it is (`current`, nullopt when there is none), checked against
// the model; returns the file afterwards.
std::optional<std::string> oneEdit(const std::optional<std::string>& current, const EditChoice& c,
                                   const std::string& fileName)
{
    const bool haveFile = current.has_value();
    const std::string fileBytes = current.value_or(std::string());
    const Model oldModel = readModel(textOf(fileBytes).second);
    const std::vector<Name> oldNames = oldModel.names();
    std::vector<std::string> before;
    before.reserve(oldNames.size());
    for (const Name& n : oldNames) {
        before.push_back(read(n, kBigBuffer, fileName));
        if (before.back() != oldModel.read(n))
            failure("key " + esc(n.first) + "/" + esc(n.second) + " reads " + esc(before.back()) +
                    " but the file says " + esc(oldModel.read(n)));
    }

    // What to write.
    const std::size_t a = oldNames.empty() ? 0 : c.pickA % oldNames.size();
    const std::size_t b = oldNames.empty() ? 0 : c.pickB % oldNames.size();
    Name target;
    switch (oldNames.empty() ? 2 : c.mode & 3) {
    case 0:
        target.first = oldNames[a].first;
        break;
    case 1:
        target.first = variantOf(oldNames[a].first, c.bits);
        break;
    case 2:
        target.first = c.freshA;
        break;
    case 3:
        target.first = (c.bits & 1) ? "" : " \t";
        break;
    }
    switch (oldNames.empty() ? 2 : (c.mode >> 2) & 3) {
    case 0:
        target.second = oldNames[a].second;
        break;
    case 1:
        target.second = variantOf(oldNames[a].second, c.bits >> 1);
        break;
    case 2:
        target.second = c.freshB;
        break;
    case 3:
        target.second = oldNames[b].second;
        break;
    }
    std::string value;
    switch ((c.mode >> 4) & 3) {
    case 0:
        value = c.freshValue;
        break;
    case 1:
        value = std::string(&" \t'\""[c.bits % 4], 1) + c.freshValue +
                std::string(&"\"' \x1a"[(c.bits >> 2) % 4], 1);
        break;
    case 2:
        value = oldNames.empty() ? c.freshValue : before[b];
        break;
    case 3:
        for (std::size_t i = 0, n = (c.bits % 64) * 16 + 1; i < n && !c.freshValue.empty(); ++i)
            value += c.freshValue;
        break;
    }
    // Names nobody writes: they must read the same before and after.
    const Name probeA{target.first, c.freshA + "\x01"}, probeB{c.freshB + "\x02", target.second};
    const std::string probeABefore = read(probeA, kBigBuffer, fileName);
    const std::string probeBBefore = read(probeB, kBigBuffer, fileName);
    if (probeABefore != oldModel.read(probeA) || probeBBefore != oldModel.read(probeB))
        failure("a key the file does not hold reads as something");

    g_ctx = {fileBytes, target.first, target.second, value, haveFile, std::nullopt};
    const bool refuse = refused(target.first, target.second);
    const bool damagedUtf16 = haveFile && startsLikeBom(fileBytes) &&
                              fileBytes.substr(0, 3) != "\xEF\xBB\xBF" &&
                              textOf(fileBytes).first == Encoding::Bytes;
    g_expectRefusal = refuse || damagedUtf16 || startsLikeBom(trim(target.second));
    g_refusals = 0;
    const bs::FailureSubscription writes = bs::onWriteFailure([](const bs::ProfileFailure& f) {
        if (!g_expectRefusal)
            failure("write failure reported for " + f.path + ": " + f.reason);
        ++g_refusals;
    });

    WriteINI(target.first, target.second, value, fileName, "");

    const std::optional<std::string> after = currentFile();
    g_ctx.newBytes = after;
    const std::string stored = storedForm(value);
    const std::string expected = readBackOf(stored);

    if (refuse && g_refusals != 1)
        failure("a refused name did not report exactly one write failure");
    if (g_refusals > 1)
        failure("one write reported more than one failure");
    const bool wrote = g_refusals == 0;
    if (!wrote) {
        if (after.has_value() != haveFile || (after && *after != fileBytes))
            failure("the file changed although the name was refused: now " + esc(after.value_or("<none>")));
        return after;
    }
    if (!after)
        failure("no settings file after a write");
    const auto [oldEnc, oldText] = textOf(fileBytes);
    const auto [newEnc, newText] = textOf(*after);
    if (haveFile && oldEnc != newEnc)
        failure("the write changed how the file is decoded (" + std::to_string(int(oldEnc)) + " -> " +
                std::to_string(int(newEnc)) + "): now " + esc(*after));
    if (oldEnc == Encoding::Bytes && fileBytes.substr(0, 3) == "\xEF\xBB\xBF" &&
        after->substr(0, 3) != "\xEF\xBB\xBF")
        failure("the UTF-8 byte-order mark was lost");
    g_codePageFile = oldEnc == Encoding::Bytes && !validUtf8(oldText);
    checkOneLineChange(oldText, newText, target, stored);

    const Model newModel = readModel(newText);
    if (newModel.read(target) != expected)
        failure("the file now says " + esc(newModel.read(target)) + " for the written key, expected " +
                esc(expected));
    const std::string got = read(target, kBigBuffer, fileName);
    if (got != expected)
        failure("the written key reads back as " + esc(got) + ", expected " + esc(expected));
    const std::string cut = read(target, c.smallWidth, fileName);
    if (cut != firstChars(expected, std::int64_t(c.smallWidth) - 1))
        failure("with buffer size " + std::to_string(c.smallWidth) + " the written key reads " + esc(cut) +
                ", expected " + esc(firstChars(expected, std::int64_t(c.smallWidth) - 1)));

    // Every name the file had is still there, in the same order; at most the written one is new.
    std::size_t j = 0;
    int extra = 0;
    for (const Name& n : newModel.names()) {
        if (j < oldNames.size() && n == oldNames[j]) {
            ++j;
        } else if (sameName(n, target) && extra++ == 0) {
        } else {
            failure("unexpected name in the written file: " + esc(n.first) + "/" + esc(n.second));
        }
    }
    if (j != oldNames.size())
        failure("a name of the file is gone after the write: " + esc(oldNames[j].first) + "/" +
                esc(oldNames[j].second));

    for (std::size_t i = 0; i < oldNames.size(); ++i) {
        const std::string now = read(oldNames[i], kBigBuffer, fileName);
        const bool isTarget = sameName(oldNames[i], target);
        if (now != (isTarget ? expected : before[i]))
            failure("key " + esc(oldNames[i].first) + "/" + esc(oldNames[i].second) + " read " +
                    esc(before[i]) + " before the write and " + esc(now) + " after");
    }
    if (!oldNames.empty()) {
        const std::string whole = read(oldNames[b], kBigBuffer, fileName);
        const std::string part = read(oldNames[b], c.smallWidth, fileName);
        if (part != firstChars(whole, std::int64_t(c.smallWidth) - 1))
            failure("with buffer size " + std::to_string(c.smallWidth) + " key " + esc(oldNames[b].first) +
                    "/" + esc(oldNames[b].second) + " reads " + esc(part) + " but in full " + esc(whole));
    }
    for (const auto& [probe, was] : {std::pair{probeA, probeABefore}, std::pair{probeB, probeBBefore}}) {
        const std::string now = read(probe, kBigBuffer, fileName);
        if (now != (sameName(probe, target) ? expected : was))
            failure("key " + esc(probe.first) + "/" + esc(probe.second) + " read " + esc(was) +
                    " before the write and " + esc(now) + " after");
    }
    return after;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (g_folder.empty())
        setUpFolder();

    Tail tail(data, size);
    const std::uint8_t setup = tail.byte();
    const int edits = 1 + setup % 4;
    std::vector<EditChoice> choices;
    for (int i = 0; i < edits; ++i)
        choices.push_back(takeChoice(tail));
    const std::string fileBytes(tail.rest());

    // A fresh folder per run: no stale file of another spelling, no cached contents.
    for (const auto& e : entries())
        ::unlink((g_folder + "/" + e).c_str());
    bs::clearProfileCache();
    const bool haveFile = !(fileBytes.empty() && (setup & 0x80));
    if (haveFile)
        writeFile(g_folder + "/" + kFileName, fileBytes);
    const std::string fileName = (setup & 0x40) ? "SETTINGS.INI" : kFileName;

    std::optional<std::string> current;
    if (haveFile)
        current = fileBytes;
    // Several edits in a row, some inside a read snapshot: the store's own writes must show at once.
    std::optional<bs::ReadSnapshot> snapshot;
    if (setup & 0x20)
        snapshot.emplace();
    for (const EditChoice& c : choices)
        current = oneEdit(current, c, fileName);
    return 0;
}
