// SPDX-License-Identifier: GPL-3.0-or-later
#include "profilestore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "codepage.h"
#include "fileio.h"
#include "modINI.h"
#include "profiletext.h"
#include "textcase.h"

// A UTF-16 file grows by half as UTF-8.
static_assert(brindle::settings::kMaxProfileBytes / 2 * 3 < brindle::settings::ProfileText::kMaxTextBytes);

namespace brindle::settings {

namespace {

using fileio::FileStamp;
using fileio::StatStatus;

// A file changed twice within one tick of the file system's clock keeps its timestamp, so a
// cache entry that young is confirmed by comparing the bytes, not trusted blindly. File systems
// that keep whole seconds (FAT) tick far more slowly.
constexpr std::int64_t kFineTickNs = 20'000'000;
constexpr std::int64_t kCoarseTickNs = 2'500'000'000;

struct CacheEntry
{
    FileStamp stamp;
    ProfileText text;
    bool settled = false; // old enough that any change would have moved the timestamp
};

enum class Lookup
{
    Found,
    Missing,
    Failed
};

struct HandlerSlot
{
    FailureHandler handler;
    std::uint64_t id = 0; // of the subscription that registered it; 0 when none
};

// What the first read of a file in a ReadSnapshot scope found.
struct ScopeLook
{
    Lookup result = Lookup::Missing;
    std::string path;     // the file found (the cache's key) when result is Found
    std::string reported; // the failure's reason when result is Failed (reported once)
};

struct Store
{
    std::string programFolder = ".";
    // The last path built, since callers ask for the same file again and again.
    std::string lastFolder, lastFileName, lastPath;
    HandlerSlot onReadFailure;
    HandlerSlot onWriteFailure;
    std::uint64_t lastSubscription = 0;
    bool writeFailing = false;
    std::unordered_map<std::string, CacheEntry> cache;
    int snapshotDepth = 0;
    std::unordered_map<std::string, ScopeLook> scopeLooks; // by built path
};

Store& store()
{
    static Store s;
    return s;
}

std::int64_t nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

bool isRacy(const FileStamp& stamp)
{
    const bool coarse = stamp.modifiedNs % 1'000'000'000 == 0;
    return nowNs() - stamp.modifiedNs < (coarse ? kCoarseTickNs : kFineTickNs);
}

struct Resolved
{
    Lookup result = Lookup::Missing;
    const std::string* path = nullptr; // the file to use: the caller's spelling or `matched`
    std::string matched;
    FileStamp stamp;
    fileio::Error error;
};

// "2.0 GB": sizes as a file manager shows them, in units of 1024.
std::string sizeText(std::uint64_t bytes)
{
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    double v = static_cast<double>(bytes);
    std::size_t u = 0;
    while (v >= 1024 && u + 1 < std::size(units)) {
        v /= 1024;
        ++u;
    }
    char buf[48];
    if (u == 0)
        std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(buf, sizeof buf, v < 100 ? "%.1f %s" : "%.0f %s", v, units[u]);
    return buf;
}

std::string tooLarge(std::uint64_t bytes)
{
    return "it is " + sizeText(bytes) + ", far larger than a settings file can be";
}

// Finds the file the way a case-insensitive file system would: the caller's spelling first,
// then any entry of the folder whose name differs only in letter case.
void resolve(const std::string& path, Resolved& r)
{
    r.path = &path;
    auto st = fileio::statFile(path);
    if (st.status == StatStatus::Missing) {
        const auto split = fileio::splitPath(path);
        const std::string& folder = split.first;
        const std::string& name = split.second;
        const std::string want = foldCase(name);
        auto match = fileio::findEntry(folder, [&](std::string_view entry) {
            return (entry.size() == name.size() || !isAscii(entry)) && foldCase(entry) == want;
        });
        if (!match)
            return;
        r.matched = fileio::joinPath(folder, *match);
        r.path = &r.matched;
        st = fileio::statFile(r.matched);
    }
    switch (st.status) {
    case StatStatus::Regular:
        r.result = Lookup::Found;
        r.stamp = st.stamp;
        // Never loaded whole, never rewritten: no settings file is that large.
        if (st.stamp.size > kMaxProfileBytes) {
            r.result = Lookup::Failed;
            r.error.reason = tooLarge(st.stamp.size);
        }
        break;
    case StatStatus::Missing:
        r.result = Lookup::Missing;
        break;
    case StatStatus::NotAFile:
    case StatStatus::Error:
        r.result = Lookup::Failed;
        r.error = st.error;
        break;
    }
}

// The cached contents of a file that exists, re-read when the file has changed.
CacheEntry* load(const Resolved& r, fileio::Error& error)
{
    auto& cache = store().cache;
    auto it = cache.find(*r.path);
    if (it != cache.end() && it->second.stamp == r.stamp) {
        CacheEntry& e = it->second;
        if (e.settled || !isRacy(e.stamp)) {
            e.settled = true;
            return &e;
        }
        // Young enough that a second change could hide in the same tick: compare the bytes,
        // without reading them into a new copy while they are the same.
        const std::optional<bool> same = fileio::fileHolds(*r.path, e.text.bytes(), error);
        if (!same) {
            cache.erase(it);
            return nullptr;
        }
        if (*same)
            return &e;
    }

    std::string bytes;
    if (!fileio::readWholeFile(*r.path, bytes, error, kMaxProfileBytes)) {
        if (it != cache.end())
            cache.erase(it);
        return nullptr;
    }
    if (it == cache.end())
        it = cache.emplace(*r.path, CacheEntry{r.stamp, ProfileText(std::move(bytes))}).first;
    else if (it->second.text.bytes() != bytes)
        it->second.text = ProfileText(std::move(bytes));
    it->second.stamp = r.stamp;
    it->second.settled = false;
    return &it->second;
}

void reportReadFailure(const std::string& path, const std::string& reason)
{
    Store& s = store();
    if (s.onReadFailure.handler) {
        // A copy: the handler may replace or drop its own subscription while it runs.
        const FailureHandler handler = s.onReadFailure.handler;
        handler({path, reason});
    } else {
        std::fprintf(stderr, "brindle: Error into INI file: %s: %s\n", path.c_str(), reason.c_str());
    }
}

void reportWriteFailure(const std::string& path, const std::string& reason)
{
    Store& s = store();
    if (s.writeFailing)
        return;
    s.writeFailing = true;
    if (s.onWriteFailure.handler) {
        const FailureHandler handler = s.onWriteFailure.handler;
        handler({path, reason});
    } else {
        std::fprintf(stderr, "brindle: cannot write %s: %s\n", path.c_str(), reason.c_str());
    }
}

const std::string& builtPath(const std::string& folder, const std::string& fileName)
{
    Store& s = store();
    if (s.lastPath.empty() || folder != s.lastFolder || fileName != s.lastFileName) {
        s.lastPath = profilePath(folder, fileName);
        s.lastFolder = folder;
        s.lastFileName = fileName;
    }
    return s.lastPath;
}

// The text a read sees, or nullptr when there is none (missing file, or a failure, which is
// reported). In a ReadSnapshot scope the file is looked at only on its first read.
const ProfileText* textForRead(const std::string& path)
{
    Store& s = store();
    ScopeLook* look = nullptr;
    if (s.snapshotDepth > 0) {
        auto [it, fresh] = s.scopeLooks.try_emplace(path);
        look = &it->second;
        if (!fresh) {
            if (look->result != Lookup::Found)
                return nullptr; // missing, or failed and already reported in this scope
            auto c = s.cache.find(look->path);
            if (c != s.cache.end())
                return &c->second.text;
            // dropped from the cache (cannot happen while the scope lives); look again
        }
    }
    Resolved r;
    resolve(path, r);
    fileio::Error error = r.error;
    CacheEntry* entry = nullptr;
    if (r.result == Lookup::Found) {
        entry = load(r, error);
        if (!entry)
            r.result = Lookup::Failed;
    }
    if (look) {
        look->result = r.result;
        look->path = *r.path;
    }
    if (r.result == Lookup::Failed) {
        reportReadFailure(*r.path, error.reason);
        return nullptr;
    }
    return entry ? &entry->text : nullptr;
}

bool hasLineBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Why a section or key name cannot be stored so that it reads back as itself, or "" if it can.
std::string unstorableName(std::string_view section, std::string_view key)
{
    const std::string_view k = trimProfileBlanks(key);
    // As the first line of a file, such a name would be taken for a byte-order mark.
    const bool likeMark =
        k.starts_with("\xEF\xBB\xBF") || k.starts_with("\xFF\xFE") || k.starts_with("\xFE\xFF");
    if (hasLineBreakOrNul(section))
        return "the section name \"" + std::string(section) + "\" cannot be stored in a settings file";
    if (k.empty() || k.front() == '[' || k.find('=') != std::string_view::npos || hasLineBreakOrNul(key) ||
        likeMark)
        return "the key name \"" + std::string(key) + "\" cannot be stored in a settings file";
    return {};
}

// The text of an 8-bit file as UTF-8, line by line, since a file written by both kinds of
// system may hold lines of either.
std::string linesAsUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find('\n'), bytes.size() - 1) + 1;
        out += toUtf8(bytes.substr(0, end));
        bytes.remove_prefix(end);
    }
    return out;
}

// A write as it goes to the file: where 8-bit settings files are read in a code page (by
// Windows' profile services), names and value are written in it. A file written elsewhere in
// UTF-8 takes the code page at its first write here, and a file that the code page cannot hold
// becomes UTF-16 with its byte-order mark, which those services read and write as well. A file
// with a UTF-8 byte-order mark, or one in UTF-16 already, stays as it is.
struct StoredForm
{
    std::string section, key, value;
    std::optional<ProfileText> recoded; // the file in its new encoding, before the write
};

StoredForm storedForm(const ProfileText& current, std::string_view section, std::string_view key,
                      std::string_view value)
{
    StoredForm form{std::string(section), std::string(key), std::string(value), std::nullopt};
    if (!codepage::writesCodePage() || !current.editsAsPieces() || current.markedUtf8())
        return form;
    const std::string& bytes = current.bytes();
    const bool utf8File = !isAscii(bytes) && isValidUtf8(bytes);
    auto s = codepage::fromUtf8(toUtf8(section)), k = codepage::fromUtf8(toUtf8(key)),
         v = codepage::fromUtf8(value);
    std::optional<std::string> whole = utf8File ? codepage::fromUtf8(bytes) : std::nullopt;
    // Code page text that is also valid UTF-8 would read back as UTF-8, so it cannot be held either.
    const auto holds = [](const std::optional<std::string>& t) {
        return t && (isAscii(*t) || !isValidUtf8(*t));
    };
    if (holds(s) && holds(k) && holds(v) && (!utf8File || holds(whole))) {
        form.section = std::move(*s);
        form.key = std::move(*k);
        form.value = std::move(*v);
        if (whole)
            form.recoded.emplace(std::move(*whole));
        return form;
    }
    form.recoded.emplace("\xFF\xFE" + utf8ToUtf16(linesAsUtf8(bytes), false));
    return form;
}

} // namespace

void setProgramFolder(std::string folder)
{
    store().programFolder = folder.empty() ? std::string(".") : std::move(folder);
    store().lastPath.clear();
}

const std::string& programFolder()
{
    return store().programFolder;
}

FailureSubscription::FailureSubscription(FailureSubscription&& other) noexcept
    : kind_(other.kind_), id_(std::exchange(other.id_, 0))
{
}

FailureSubscription& FailureSubscription::operator=(FailureSubscription&& other) noexcept
{
    if (this != &other) {
        release();
        kind_ = other.kind_;
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

FailureSubscription::~FailureSubscription()
{
    release();
}

bool FailureSubscription::active() const
{
    const HandlerSlot& slot = kind_ == Kind::Read ? store().onReadFailure : store().onWriteFailure;
    return id_ != 0 && slot.id == id_;
}

void FailureSubscription::release()
{
    if (id_ == 0)
        return;
    HandlerSlot& slot = kind_ == Kind::Read ? store().onReadFailure : store().onWriteFailure;
    if (slot.id == id_)
        slot = HandlerSlot{};
    id_ = 0;
}

FailureSubscription onReadFailure(FailureHandler handler)
{
    Store& s = store();
    s.onReadFailure = HandlerSlot{std::move(handler), ++s.lastSubscription};
    return FailureSubscription(FailureSubscription::Kind::Read, s.lastSubscription);
}

FailureSubscription onWriteFailure(FailureHandler handler)
{
    Store& s = store();
    s.onWriteFailure = HandlerSlot{std::move(handler), ++s.lastSubscription};
    s.writeFailing = false; // a new listener hears about the next failure
    return FailureSubscription(FailureSubscription::Kind::Write, s.lastSubscription);
}

ReadSnapshot::ReadSnapshot()
{
    ++store().snapshotDepth;
}

ReadSnapshot::~ReadSnapshot()
{
    Store& s = store();
    if (--s.snapshotDepth == 0)
        s.scopeLooks.clear();
}

std::string profilePath(std::string_view folder, std::string_view fileName)
{
    const std::string& program = store().programFolder;
    // The program folder comes from the system: its bytes stay as they are, "\" included. What
    // a caller appended to it ("\Resources\") is the program's own spelling of a path.
    std::string_view systemPart, callerPart = folder;
    if (folder.empty()) {
        systemPart = program;
        callerPart = {};
    } else if (folder.starts_with(program) &&
               (folder.size() == program.size() || folder[program.size()] == '\\' ||
                folder[program.size()] == '/')) {
        systemPart = folder.substr(0, program.size());
        callerPart = folder.substr(program.size());
    }
    std::string caller(callerPart);
    if (!caller.empty() && caller.back() == '\\') {
        caller.pop_back();
        while (!caller.empty() && caller.back() == ' ')
            caller.pop_back();
    }
    caller += '\\';
    caller += fileName;
    caller = fileio::toNativeSeparators(std::move(caller));
    std::string path(systemPart);
    if (!path.empty() && path.back() == '/' && caller.front() == '/')
        path.pop_back();
    return path + caller;
}

void clearProfileCache()
{
    store().cache.clear();
    store().scopeLooks.clear();
}

} // namespace brindle::settings

using namespace brindle::settings;

std::string ReadINI(const std::string& section, const std::string& key, const std::string& fileName,
                    std::int32_t bufferSize, const std::string& folder)
{
    if (bufferSize <= 1)
        return {};
    const ProfileText* text = textForRead(builtPath(folder, fileName));
    if (!text)
        return {};
    std::optional<std::string> v = text->value(section, key);
    if (!v)
        return {};
    v->resize(utf8PrefixLength(*v, static_cast<std::size_t>(bufferSize) - 1));
    return std::move(*v);
}

void WriteINI(const std::string& section, const std::string& key, const std::string& value,
              const std::string& fileName, const std::string& folder)
{
    const std::string path = builtPath(folder, fileName); // a copy: a failure handler may build others
    if (std::string why = unstorableName(section, key); !why.empty()) {
        reportWriteFailure(path, why);
        return;
    }
    // One line holds one value: line breaks inside it would split it into other keys. Blanks
    // before it are dropped, as they would be on reading.
    std::string clean = toUtf8(value);
    for (char& c : clean)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    clean.erase(0, std::find_if_not(clean.begin(), clean.end(), isProfileBlank) - clean.begin());

    // A write always looks at the file as it is now, also inside a ReadSnapshot scope: it must
    // not undo a change made by another program. Another copy of the program (or a script)
    // writing at the same moment waits for this read, change and rename to finish, and this
    // one for its: neither rewrites the file from a version without the other's key.
    brindle::fileio::UpdateLock lock;
    if (brindle::fileio::Error why; !lock.acquire(path, why)) {
        reportWriteFailure(path, why.reason);
        return;
    }
    Resolved r;
    resolve(path, r);
    CacheEntry* entry = nullptr;
    brindle::fileio::Error error = r.error;
    if (r.result == Lookup::Found)
        entry = load(r, error);
    if (r.result == Lookup::Failed || (r.result == Lookup::Found && !entry)) {
        reportWriteFailure(*r.path, error.reason);
        return;
    }

    static const ProfileText empty;
    const ProfileText& current = entry ? entry->text : empty;
    if (current.damagedUtf16()) {
        // Read as plain bytes; a write could make it valid UTF-16 and change how all of it reads.
        reportWriteFailure(*r.path, "the file begins like a UTF-16 file but is not valid UTF-16");
        return;
    }
    StoredForm form = storedForm(current, section, key, clean);
    const ProfileText& base = form.recoded ? *form.recoded : current;
    const std::optional<ProfileText::Edit> edit = base.edit(form.section, form.key, form.value);
    if (!edit)
        return; // the file already says exactly this

    // The new file goes out in pieces of the cached text, and the cache is then edited in
    // place: no whole copy of the text is made for a write.
    std::string updated;
    std::optional<brindle::fileio::FileStamp> stamp;
    if (base.editsAsPieces()) {
        const auto pieces = base.piecesAfter(*edit);
        stamp = brindle::fileio::replaceFileAtomically(*r.path, pieces, error);
    } else {
        updated = base.bytesAfter(*edit);
        stamp = brindle::fileio::replaceFileAtomically(*r.path, updated, error);
    }
    if (!stamp) {
        reportWriteFailure(*r.path, error.reason);
        return;
    }
    Store& s = store();
    s.writeFailing = false;
    if (entry) {
        if (form.recoded)
            entry->text = std::move(*form.recoded);
        entry->text.applyInPlace(*edit);
        entry->stamp = *stamp;
        entry->settled = false;
    } else {
        s.cache.insert_or_assign(*r.path, CacheEntry{*stamp, ProfileText(base.bytesAfter(*edit))});
    }
    // Later reads in a ReadSnapshot scope see this write.
    if (s.snapshotDepth > 0) {
        ScopeLook& look = s.scopeLooks[path];
        look.result = Lookup::Found;
        look.path = *r.path;
    }
}
