#include "profilestore.h"

#include <utility>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "fileio.h"
#include "modINI.h"
#include "profiletext.h"
#include "textcase.h"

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

struct Store
{
    std::string programFolder = ".";
    // The last path built, since callers ask for the same file again and again.
    std::string lastFolder, lastFileName, lastPath;
    FailureHandler onReadFailure;
    FailureHandler onWriteFailure;
    std::uint64_t readId = 0, writeId = 0, nextId = 0; // which subscription holds each handler
    bool writeFailing = false;
    std::unordered_map<std::string, CacheEntry> cache;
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

enum class Lookup
{
    Found,
    Missing,
    Failed
};

struct Resolved
{
    Lookup result = Lookup::Missing;
    const std::string* path = nullptr; // the file to use: the caller's spelling or `matched`
    std::string matched;
    FileStamp stamp;
    std::string error;
};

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
CacheEntry* load(const Resolved& r, std::string& error)
{
    auto& cache = store().cache;
    auto it = cache.find(*r.path);
    if (it != cache.end() && it->second.stamp == r.stamp) {
        CacheEntry& e = it->second;
        if (e.settled || !isRacy(e.stamp)) {
            e.settled = true;
            return &e;
        }
    }

    std::string bytes;
    if (!fileio::readWholeFile(*r.path, bytes, error)) {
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

void reportWriteFailure(const std::string& path, const std::string& reason)
{
    Store& s = store();
    if (s.writeFailing)
        return;
    s.writeFailing = true;
    if (s.onWriteFailure)
        s.onWriteFailure({path, reason});
    else
        std::fprintf(stderr, "brindle: cannot write %s: %s\n", path.c_str(), reason.c_str());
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

FailureSubscription::FailureSubscription(FailureHandler* slot, std::uint64_t id) : slot_(slot), id_(id) {}

FailureSubscription::FailureSubscription(FailureSubscription&& other) noexcept
    : slot_(std::exchange(other.slot_, nullptr)), id_(other.id_)
{
}

FailureSubscription& FailureSubscription::operator=(FailureSubscription&& other) noexcept
{
    if (this != &other) {
        reset();
        slot_ = std::exchange(other.slot_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

FailureSubscription::~FailureSubscription()
{
    reset();
}

void FailureSubscription::reset()
{
    // Only the handler this subscription put in place; a newer one stays.
    Store& s = store();
    if (slot_ &&
        ((slot_ == &s.onReadFailure && s.readId == id_) || (slot_ == &s.onWriteFailure && s.writeId == id_)))
        *slot_ = nullptr;
    slot_ = nullptr;
}

FailureSubscription onReadFailure(FailureHandler handler)
{
    Store& s = store();
    s.onReadFailure = std::move(handler);
    return FailureSubscription(&s.onReadFailure, s.readId = ++s.nextId);
}

FailureSubscription onWriteFailure(FailureHandler handler)
{
    Store& s = store();
    s.onWriteFailure = std::move(handler);
    s.writeFailing = false;
    return FailureSubscription(&s.onWriteFailure, s.writeId = ++s.nextId);
}

std::string profilePath(std::string_view folder, std::string_view fileName)
{
    std::string f(folder.empty() ? std::string_view(store().programFolder) : folder);
    if (!f.empty() && f.back() == '\\') {
        f.back() = ' ';
        while (!f.empty() && f.back() == ' ')
            f.pop_back();
    }
    f += '\\';
    f += fileName;
    return fileio::toNativeSeparators(std::move(f));
}

void clearProfileCache()
{
    store().cache.clear();
}

} // namespace brindle::settings

using namespace brindle::settings;

std::string ReadINI(const std::string& section, const std::string& key, const std::string& fileName,
                    std::int32_t bufferSize, const std::string& folder)
{
    if (bufferSize <= 1)
        return {};
    Resolved r;
    resolve(builtPath(folder, fileName), r);
    std::string error = r.error;
    CacheEntry* entry = nullptr;
    if (r.result == Lookup::Missing) {
        return {};
    } else if (r.result == Lookup::Found) {
        entry = load(r, error);
    }
    if (!entry) {
        Store& s = store();
        if (s.onReadFailure)
            s.onReadFailure({*r.path, error});
        else
            std::fprintf(stderr, "brindle: cannot read %s: %s\n", r.path->c_str(), error.c_str());
        return {};
    }
    std::optional<std::string> v = entry->text.value(section, key);
    if (!v)
        return {};
    v->resize(utf8PrefixLength(*v, static_cast<std::size_t>(bufferSize) - 1));
    return std::move(*v);
}

void WriteINI(const std::string& section, const std::string& key, const std::string& value,
              const std::string& fileName, const std::string& folder)
{
    const std::string path = builtPath(folder, fileName);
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

    Resolved r;
    resolve(path, r);
    CacheEntry* entry = nullptr;
    std::string error = r.error;
    if (r.result == Lookup::Found)
        entry = load(r, error);
    if (r.result == Lookup::Failed || (r.result == Lookup::Found && !entry)) {
        reportWriteFailure(*r.path, error);
        return;
    }

    static const ProfileText empty;
    const ProfileText& current = entry ? entry->text : empty;
    if (current.damagedUtf16()) {
        // Read as plain bytes; a write could make it valid UTF-16 and change how all of it reads.
        reportWriteFailure(*r.path, "the file begins like a UTF-16 file but is not valid UTF-16");
        return;
    }
    const std::optional<ProfileText::Edit> edit = current.edit(section, key, clean);
    if (!edit)
        return; // the file already says exactly this
    std::string updated = current.bytesAfter(*edit);

    const std::optional<brindle::fileio::FileStamp> stamp =
        brindle::fileio::replaceFileAtomically(*r.path, updated, error);
    if (!stamp) {
        reportWriteFailure(*r.path, error);
        return;
    }
    Store& s = store();
    s.writeFailing = false;
    if (entry) {
        entry->text.apply(*edit, std::move(updated));
        entry->stamp = *stamp;
        entry->settled = false;
    } else {
        s.cache.insert_or_assign(*r.path, CacheEntry{*stamp, ProfileText(std::move(updated))});
    }
}
