// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio.h"

#include <cstring>
#include <map>
#include <mutex>

#include "bigfile.h"
#include "win32text.h"

namespace brindle::fileio {

namespace {

using win32::reason;
using win32::widePath;

// Windows counts 100 ns steps from 1601-01-01; the stamps count nanoseconds from 1970-01-01.
std::int64_t unixNs(const FILETIME& t)
{
    // FILETIME splits its 64-bit count into two 32-bit halves, so they are joined before shifting
    // the epoch. Example: 116444736000000001 ticks gives (1) * 100 = 100 ns after 1970. Any time
    // before 1970 comes out negative.
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    return (ticks - 116444736000000000LL) * 100;
}

std::uint64_t sizeOf(DWORD high, DWORD low)
{
    // Joins two 32-bit halves into one 64-bit value. Example: high 1, low 0 gives 4294967296.
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// What the attributes say of a file; when all of it is as before, so is the file's identity.
struct Attributes
{
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t createdNs = 0;
    DWORD flags = 0;
    // Equality compares all four fields, so a change in size, either time or any attribute flag
    // makes a cached identity stale.
    bool operator==(const Attributes&) const = default;
};

struct Identity
{
    // The attributes in force when `volume` and `index` were read; the pair is reused only while
    // the file still shows exactly these.
    Attributes seen;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

// Opening a file for its identity costs far more than its attributes (about 150 times as much
// under Wine), so the identity is asked for only when the attributes have changed.
struct IdentityCache
{
    std::mutex lock;
    // Keyed by the exact wide path string, so two spellings of one file get separate entries.
    std::map<std::wstring, Identity> byPath;
};

IdentityCache& identities()
{
    // A function-local static is built once, on first use, and is thread-safe under C++11.
    static IdentityCache cache;
    return cache;
}

Attributes attributesOf(const WIN32_FILE_ATTRIBUTE_DATA& a)
{
    return {sizeOf(a.nFileSizeHigh, a.nFileSizeLow), unixNs(a.ftLastWriteTime), unixNs(a.ftCreationTime),
            a.dwFileAttributes};
}

FileStamp stampFor(const std::wstring& path, const Attributes& seen)
{
    FileStamp s;
    s.size = seen.size;
    s.modifiedNs = seen.modifiedNs;
    // The stamp's change time is filled from the creation time.
    s.changedNs = seen.createdNs;
    IdentityCache& cache = identities();
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        auto it = cache.byPath.find(path);
        // A hit needs both the path and identical attributes; on a hit no handle is opened at all.
        if (it != cache.byPath.end() && it->second.seen == seen) {
            s.device = it->second.volume;
            s.inode = it->second.index;
            return s;
        }
    }
    // No access rights are needed to read the identity, and every sharing mode is allowed, so
    // this works on a file another program holds open.
    HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // On failure `device` and `inode` keep the stamp's defaults, and nothing is cached, so the
    // next call tries again.
    if (h == INVALID_HANDLE_VALUE)
        return s; // the stamp is still told apart by size and times
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!known)
        return s;
    s.device = info.dwVolumeSerialNumber;
    s.inode = sizeOf(info.nFileIndexHigh, info.nFileIndexLow);
    // The lock is not held across the open, so two threads may both look the file up; each stores
    // the same kind of entry, and the last store stays.
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.byPath[path] = Identity{seen, s.device, s.inode};
    return s;
}

// Drops the cached identity so the next `stampFor` opens the file again even if its attributes
// happen to match the old ones.
void forgetIdentity(const std::wstring& path)
{
    IdentityCache& cache = identities();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.byPath.erase(path);
}

bool missing(DWORD code)
{
    // These codes make a path count as absent rather than as a failure; any other code is reported
    // to the caller.
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
           code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME || code == ERROR_DIRECTORY;
}

HANDLE openForReading(const std::wstring& path)
{
    // Every sharing mode is allowed, so reading does not stop other programs from writing,
    // renaming or deleting the file meanwhile.
    return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// The path a link (a symbolic link or junction) leads to; the path itself when it is none.
std::optional<std::wstring> finalPath(const std::wstring& path, Error& error)
{
    // Without FILE_FLAG_OPEN_REPARSE_POINT the open follows the link to its end, so the handle is
    // for the final file.
    HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error.reason = reason(::GetLastError());
        return std::nullopt;
    }
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
        if (n == 0) {
            error.reason = reason(::GetLastError());
            ::CloseHandle(h);
            return std::nullopt;
        }
        // A result that fits is its length without the terminator, so it is below the buffer size.
        // A result that does not fit is the needed size with the terminator, and the loop grows
        // the buffer and asks again.
        if (n < out.size()) {
            out.resize(n);
            break;
        }
        out.resize(n + 1);
    }
    ::CloseHandle(h);
    return out;
}

std::wstring folderOf(const std::wstring& path)
{
    const auto cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos)
        return L".";
    // A root keeps its separator: "\x" gives "\", "C:\a.exe" gives "C:\", and "C:\a\b.exe" gives
    // "C:\a".
    if (cut == 0 || (cut == 2 && path[1] == L':'))
        return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

} // namespace

StatResult statFile(const std::string& path)
{
    StatResult r;
    const std::optional<std::wstring> w = widePath(path, r.error.reason);
    if (!w) {
        r.status = StatStatus::Error;
        return r;
    }
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!::GetFileAttributesExW(w->c_str(), GetFileExInfoStandard, &a)) {
        const DWORD code = ::GetLastError();
        if (missing(code)) {
            r.status = StatStatus::Missing;
        } else {
            r.status = StatStatus::Error;
            r.error.reason = reason(code);
        }
        return r;
    }
    // Folders and devices are refused; a link that ends at a file goes on to be stamped like one.
    if (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        r.status = StatStatus::NotAFile;
        r.error.reason = "it is a folder, not a file";
        return r;
    }
    if (a.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        r.status = StatStatus::NotAFile;
        r.error.reason = "it is not a regular file";
        return r;
    }
    r.status = StatStatus::Regular;
    r.stamp = stampFor(*w, attributesOf(a));
    return r;
}

bool readWholeFile(const std::string& path, std::string& out, Error& error, std::uint64_t maxBytes)
{
    const std::optional<std::wstring> w = widePath(path, error.reason);
    if (!w)
        return false;
    HANDLE h = openForReading(*w);
    if (h == INVALID_HANDLE_VALUE) {
        error.reason = reason(::GetLastError());
        return false;
    }
    out.clear();
    LARGE_INTEGER size;
    // When the size cannot be read, or reads as 0, the file is still read to its end, just without
    // reserving space first.
    if (::GetFileSizeEx(h, &size) && size.QuadPart > 0) {
        // A file of exactly `maxBytes` is accepted; one byte more is refused.
        if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
            error.reason = "it is far larger than it can be";
            ::CloseHandle(h);
            return false;
        }
        out.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            error.reason = reason(::GetLastError());
            ::CloseHandle(h);
            return false;
        }
        if (n == 0)
            break;
        // The size asked for above can be out of date, so the limit is checked again on every
        // chunk. On any failure `out` may hold the bytes read so far.
        if (out.size() + n > maxBytes) { // it grows while we read
            error.reason = "it is far larger than it can be";
            ::CloseHandle(h);
            return false;
        }
        out.append(buf, n);
    }
    ::CloseHandle(h);
    return true;
}

std::optional<bool> fileHolds(const std::string& path, std::string_view bytes, Error& error)
{
    const std::optional<std::wstring> w = widePath(path, error.reason);
    if (!w)
        return std::nullopt;
    HANDLE h = openForReading(*w);
    if (h == INVALID_HANDLE_VALUE) {
        error.reason = reason(::GetLastError());
        return std::nullopt;
    }
    char buf[65536];
    bool same = true;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            error.reason = reason(::GetLastError());
            ::CloseHandle(h);
            return std::nullopt;
        }
        // At the end of the file the two match only if every expected byte was used. Example:
        // expected "abc" and file "ab": the first read matches and leaves "c", the next read
        // returns 0, so the result is false.
        if (n == 0) {
            same = bytes.empty();
            break;
        }
        // A chunk longer than what is left means the file is longer than `bytes`.
        if (n > bytes.size() || std::memcmp(buf, bytes.data(), n) != 0) {
            same = false;
            break;
        }
        bytes.remove_prefix(n);
    }
    ::CloseHandle(h);
    return same;
}

std::optional<FileStamp> replaceFileAtomically(const std::string& path,
                                               std::span<const std::string_view> pieces, Error& error)
{
    std::optional<std::wstring> target = widePath(path, error.reason);
    if (!target)
        return std::nullopt;
    // The narrow path passed to the work file. After a link has been followed it names the link's
    // end, so the work file is made beside the real file.
    std::string targetPath = path;
    WIN32_FILE_ATTRIBUTE_DATA a;
    bool exists = ::GetFileAttributesExW(target->c_str(), GetFileExInfoStandard, &a) != 0;
    if (!exists) {
        const DWORD code = ::GetLastError();
        // A missing target is not an error here: a new file is created at `path`.
        if (!missing(code)) {
            error.reason = reason(code);
            return std::nullopt;
        }
    } else if (a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link is followed: the file it ends at is replaced in its own folder, the link stays.
        target = finalPath(*target, error);
        if (!target)
            return std::nullopt;
        targetPath = win32::pathFromSystem(*target);
        exists = ::GetFileAttributesExW(target->c_str(), GetFileExInfoStandard, &a) != 0;
        // The final file was reached through the link a moment ago, so a failure now is reported,
        // not treated as missing.
        if (!exists) {
            error.reason = reason(::GetLastError());
            return std::nullopt;
        }
    }
    // Said here in the words the caller expects; the work file checks the same again.
    if (exists) {
        if (std::string why = win32::replaceRefusal(*target, a.dwFileAttributes); !why.empty()) {
            error.reason = std::move(why);
            return std::nullopt;
        }
    }

    // The pieces are written one after another at growing offsets. `commit` must succeed before
    // the target is looked at again.
    WorkFile work;
    if (!work.create(targetPath, error))
        return std::nullopt;
    std::uint64_t offset = 0;
    for (std::string_view piece : pieces) {
        if (!work.writeAt(offset, piece.data(), piece.size(), error))
            return std::nullopt;
        offset += piece.size();
    }
    if (!work.commit(error))
        return std::nullopt;
    const std::optional<std::wstring> written = widePath(work.destination(), error.reason);
    if (!written)
        return std::nullopt;
    // The replaced file can show the same size and times as the old one, so the cached identity is
    // dropped first; otherwise the old volume and index would be reused.
    forgetIdentity(*written);
    if (!::GetFileAttributesExW(written->c_str(), GetFileExInfoStandard, &a)) {
        error.reason = reason(::GetLastError());
        return std::nullopt;
    }
    return stampFor(*written, attributesOf(a));
}

bool mayReplace(const std::string& path, Error& error)
{
    const std::optional<std::wstring> w = widePath(path, error.reason);
    if (!w)
        return false;
    // Only the attributes are read here; unlike `replaceFileAtomically`, a link is not followed
    // before the refusal check.
    const DWORD attributes = ::GetFileAttributesW(w->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        // A missing file may be created, so this returns true and leaves `error` untouched.
        if (missing(code))
            return true;
        error.reason = reason(code);
        return false;
    }
    // On success `error.reason` is set to the empty refusal text, which clears any earlier reason.
    error.reason = win32::replaceRefusal(*w, attributes);
    return error.reason.empty();
}

void syncFolder(const std::string&)
{
    // Nothing to do: renames are made with MOVEFILE_WRITE_THROUGH, and NTFS logs its folders.
}

// ---- UpdateLock: a named mutex per file for other processes, which the system hands to the
// next waiter when its holder ends without releasing it. A mutex can be taken again by the
// thread that holds it, so the holders in this process are also kept apart by name.

namespace {

struct HeldHere
{
    std::mutex lock;
    // One entry for each handle from the moment `acquire` creates it, while it still waits on
    // other processes, until it is released or the wait fails.
    std::map<HANDLE, std::wstring> names; // mutex handle -> its name
};

HeldHere& heldHere()
{
    static HeldHere held;
    return held;
}

// A linear scan of all held names; the caller must hold `HeldHere::lock`.
bool heldByName(const std::wstring& name)
{
    for (const auto& [handle, held] : heldHere().names)
        if (held == name)
            return true;
    return false;
}

} // namespace

bool UpdateLock::acquire(const std::string& path, Error& error, int waitMs)
{
    // A lock already held by this object is given up first, so each object holds at most one
    // mutex.
    release();
    const std::optional<std::wstring> w = widePath(path, error.reason);
    if (!w)
        return false;
    // One name for every spelling of the file: its full path in upper case, hashed to fit.
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = ::GetFullPathNameW(w->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // When the buffer is too small, the result is the needed size with the terminator, so resizing
    // to `n` lets the second call fit. If either call fails, `full` ends up empty and the given
    // path is used instead.
    if (n >= full.size()) {
        full.resize(n);
        n = ::GetFullPathNameW(w->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(n < full.size() ? n : 0);
    if (full.empty())
        full = *w;
    ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    // Each UTF-16 unit is mixed into a 64-bit value that wraps on overflow; the decimal digits
    // make the name. "Local\" puts the mutex in the session's namespace.
    std::uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : full)
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    const std::wstring name = L"Local\\brindle-update-" + std::to_wstring(hash);

    // Within this process: short waits at first, as a settings write holds the lock for a
    // millisecond or two. Other processes queue on the mutex itself.
    const bool forever = waitMs < 0;
    // When `forever` is set, the deadline is never consulted.
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(forever ? 0 : waitMs);
    auto timedOut = [&] {
        error.reason = "another program kept it locked for too long";
        return false;
    };
    HeldHere& held = heldHere();
    // The wait between tries goes 1, 2, 4 and so on up to 32 ms, then stays at 50 ms.
    for (DWORD step = 1;; step = std::min<DWORD>(step * 2, 50)) {
        {
            std::lock_guard<std::mutex> hold(held.lock);
            // Checking the table and adding to it happen under one lock, so only one thread in
            // this process can claim a name at a time.
            if (!heldByName(name)) {
                // The mutex is created unowned, or opened if another process already made it;
                // ownership is taken by the wait below.
                HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
                if (!mutex) {
                    error.reason = reason(::GetLastError());
                    return false;
                }
                held.names[mutex] = name;
                handle_ = reinterpret_cast<std::intptr_t>(mutex);
                break;
            }
        }
        // The deadline is checked only after a try, so a `waitMs` of 0 still makes one attempt.
        if (!forever && ::GetTickCount64() >= deadline)
            return timedOut();
        ::Sleep(step);
    }
    HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    const ULONGLONG now = ::GetTickCount64();
    const DWORD waited = ::WaitForSingleObject(mutex, forever          ? INFINITE
                                                      : now < deadline ? static_cast<DWORD>(deadline - now)
                                                                       : 0);
    // An abandoned mutex is still owned by this thread once the wait returns, so it counts as
    // taken.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        return true;
    // The error code is read before the cleanup calls, which may overwrite it.
    const DWORD code = ::GetLastError();
    {
        std::lock_guard<std::mutex> hold(held.lock);
        held.names.erase(mutex);
    }
    ::CloseHandle(mutex);
    handle_ = -1;
    if (waited == WAIT_TIMEOUT)
        return timedOut();
    error.reason = reason(code);
    return false;
}

void UpdateLock::release()
{
    if (handle_ < 0)
        return;
    HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    // `handle_` is cleared before anything else, so a second `release` returns at once.
    handle_ = -1;
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    std::lock_guard<std::mutex> hold(heldHere().lock);
    // The name is removed only after the mutex is released, so a thread in this process can claim
    // it again only after that.
    heldHere().names.erase(mutex);
}

std::optional<std::string> executableFolder(Error& error)
{
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) {
            error.reason = "the program's own folder cannot be found: " + reason(::GetLastError());
            return std::nullopt;
        }
        // A result equal to the buffer size means the name was cut short, so the buffer is doubled
        // and the call repeated.
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    const std::wstring folder = folderOf(exe);
    // "." means the module path had no separator, so it names no folder.
    if (folder == L".") {
        error.reason = "the program's own folder cannot be found";
        return std::nullopt;
    }
    return win32::pathFromSystem(folder);
}

std::optional<std::string> findEntry(const std::string& folder,
                                     const std::function<bool(std::string_view)>& matches)
{
    // Errors are thrown away: an unusable folder and a failed search give nullopt, the same as no
    // match.
    std::string ignored;
    const std::optional<std::wstring> w = widePath(joinPath(folder.empty() ? "." : folder, "*"), ignored);
    if (!w)
        return std::nullopt;
    WIN32_FIND_DATAW found;
    HANDLE h = ::FindFirstFileExW(w->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::string> result;
    // Entries come in the system's order, "." and ".." included, and the first one that `matches`
    // accepts is returned.
    do {
        std::string name = win32::narrow(found.cFileName);
        if (matches(name)) {
            result = std::move(name);
            break;
        }
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    return result;
}

std::string toNativeSeparators(std::string path)
{
    // Only forward slashes change; everything else, backslashes included, stays as it is.
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos) {
        // A drive-relative name keeps its drive as the folder: "C:a.map" gives "C:" and "a.map".
        if (path.size() >= 2 && path[1] == ':')
            return {path.substr(0, 2), path.substr(2)}; // "C:name", relative to that drive
        return {std::string(), path};
    }
    // The root of a drive keeps its separator: "C:" alone is the current folder of drive C.
    const bool root = cut == 0 || (cut == 2 && path[1] == ':');
    // "C:\a.map" gives "C:\" and "a.map"; "C:\maps\a.map" gives "C:\maps" and "a.map"; "a.map"
    // alone gives an empty folder.
    return {path.substr(0, root ? cut + 1 : cut), path.substr(cut + 1)};
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    const char last = folder.back();
    // After ':' no separator is added, so "C:" with "a" gives "C:a", a name relative to drive C's
    // current folder.
    return last == '\\' || last == '/' || last == ':' ? folder + name : folder + '\\' + name;
}

} // namespace brindle::fileio
