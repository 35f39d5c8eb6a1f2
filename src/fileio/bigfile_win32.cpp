// SPDX-License-Identifier: GPL-3.0-or-later
#include "bigfile.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "win32text.h"

namespace brindle::fileio {

namespace {

using win32::describe;

// Work files and kept names have short names of their own, so that a long destination name
// cannot make them too long, and stale ones can be found.
constexpr std::string_view kWorkPrefix = ".brindle-work-";
constexpr std::string_view kKeepPrefix = ".brindle-keep-";

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t valueOf(HANDLE h)
{
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h);
}

// The wide path, or nullopt with a message that names the file.
std::optional<std::wstring> wide(const char* what, const std::string& path, Error& error)
{
    std::string why;
    std::optional<std::wstring> w = win32::widePath(path, why);
    if (!w)
        error.reason = std::string(what) + " " + path + ": " + why;
    return w;
}

std::string folderOf(const std::string& path)
{
    auto folder = splitPath(path).first;
    return folder.empty() ? std::string(".") : folder;
}

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return o;
}

bool writeAllAt(HANDLE h, std::uint64_t offset, const void* data, std::size_t count)
{
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        OVERLAPPED o = at(offset);
        DWORD done = 0;
        if (!::WriteFile(h, p, want, &done, &o))
            return false;
        if (done == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        p += done;
        offset += done;
        count -= done;
    }
    return true;
}

// A name in `folder` that nobody else uses at the moment.
std::string freshName(const std::string& folder, std::string_view prefix)
{
    static std::atomic<unsigned> counter{0};
    // The clock sets this process's names apart from those an earlier process with the same id
    // left behind. Not <random>: its engine is a template that Qt instantiates too, and a static
    // link keeps one copy, which breaks the register assumptions of code compiled against the other
    // (Qt's temporary-file names then crash).
    LARGE_INTEGER ticks{};
    ::QueryPerformanceCounter(&ticks);
    const auto r = static_cast<unsigned>(ticks.QuadPart ^ (ticks.QuadPart >> 32));
    return joinPath(folder, std::string(prefix) + std::to_string(::GetCurrentProcessId()) + "-" +
                                std::to_string(counter.fetch_add(1)) + "-" + std::to_string(r % 1000000u));
}

bool moveOver(const std::wstring& from, const std::wstring& to)
{
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Gives the file at `from` a second name at `to`, through a fresh name in `to`'s folder so that
// an existing `to` is replaced in one step. False with the last error set when it cannot.
bool linkOver(const std::string& from, const std::string& to)
{
    std::string ignored;
    auto wideFrom = win32::widePath(from, ignored), wideTo = win32::widePath(to, ignored);
    if (!wideFrom || !wideTo) {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto link = win32::widePath(freshName(folderOf(to), kKeepPrefix), ignored);
        if (!link) {
            ::SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        if (!::CreateHardLinkW(link->c_str(), wideFrom->c_str(), nullptr)) {
            if (::GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return false;
        }
        if (!moveOver(*link, *wideTo)) {
            const DWORD code = ::GetLastError();
            ::DeleteFileW(link->c_str());
            ::SetLastError(code);
            return false;
        }
        return true;
    }
    ::SetLastError(ERROR_ALREADY_EXISTS);
    return false;
}

// Sweeps each folder once per process: later work files there are this process's own.
void sweepOnce(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert(folder).second)
            return;
    }
    removeStaleWorkFiles(folder);
}

bool noHardLinks(DWORD code)
{
    return code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED || code == ERROR_NOT_SAME_DEVICE ||
           code == ERROR_TOO_MANY_LINKS || code == ERROR_CALL_NOT_IMPLEMENTED;
}

} // namespace

// ---- InputFile

bool InputFile::open(const std::string& path, Error& error)
{
    close();
    const std::optional<std::wstring> w = wide("cannot open", path, error);
    if (!w)
        return false;
    const DWORD attributes = ::GetFileAttributesW(w->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error.reason = path + " is a folder, not a file";
        return false;
    }
    // Other programs may go on reading, writing, renaming and deleting it meanwhile, as they
    // could on Linux; a rename over it waits for close() (see WorkFile::commit).
    HANDLE h = ::CreateFileW(w->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error.reason = describe("cannot open", path, ::GetLastError());
        return false;
    }
    LARGE_INTEGER size;
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        error.reason = path + " is not a regular file";
        ::CloseHandle(h);
        return false;
    }
    if (!::GetFileSizeEx(h, &size)) {
        error.reason = describe("cannot examine", path, ::GetLastError());
        ::CloseHandle(h);
        return false;
    }
    handle_ = valueOf(h);
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    path_ = path;
    return true;
}

void InputFile::close()
{
    if (handle_ >= 0)
        ::CloseHandle(handleOf(handle_));
    handle_ = -1;
}

std::optional<std::size_t> InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t count,
                                             Error& error) const
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return std::size_t{0}; // nothing can be stored there
    char* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 30));
        OVERLAPPED o = at(offset + got);
        DWORD n = 0;
        if (!::ReadFile(handleOf(handle_), p + got, want, &n, &o)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_HANDLE_EOF)
                break;
            error.reason = describe("cannot read", path_, code);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

void InputFile::adviseSequential() const
{
    // The cache manager reads ahead on its own once it sees sequential reads.
}

// ---- WorkFile

WorkFile::~WorkFile()
{
    discard();
}

bool WorkFile::create(const std::string& destination, Error& error, const InputFile* permissionsFrom)
{
    // A new file takes the rights of its folder, as a copy made by Windows' own copy would;
    // `permissionsFrom` has no attribute that belongs on the copy, and an existing destination
    // gives its own to the new file when it is replaced (see commit()).
    (void)permissionsFrom;
    discard();
    const std::string folder = folderOf(destination);
    sweepOnce(folder);
    const std::optional<std::wstring> w = wide("cannot replace", destination, error);
    if (!w)
        return false;
    std::string target = destination;
    const DWORD attributes = ::GetFileAttributesW(w->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (std::string why = win32::replaceRefusal(*w, attributes); !why.empty()) {
            error.reason = "cannot replace " + destination + ": " + why;
            return false;
        }
        target = win32::pathFromSystem(win32::storedSpelling(*w));
    } else if (const DWORD code = ::GetLastError();
               code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
        error.reason = describe("cannot examine", destination, code);
        return false;
    }
    // Opened without sharing its deletion: another process's sweep cannot remove it while it
    // is open, and removes it once its maker was killed.
    HANDLE h = INVALID_HANDLE_VALUE;
    std::string temp;
    DWORD code = 0;
    for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = freshName(folder, kWorkPrefix);
        const std::optional<std::wstring> wideTemp = wide("cannot create a work file in", temp, error);
        if (!wideTemp)
            return false;
        h = ::CreateFileW(wideTemp->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        code = ::GetLastError();
        if (h == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        error.reason = describe("cannot create a work file in", folder, code);
        return false;
    }
    handle_ = valueOf(h);
    size_ = 0;
    destination_ = target;
    tempPath_ = temp;
    return true;
}

bool WorkFile::cloneFrom(const InputFile&)
{
    return false; // block cloning exists only on ReFS; a plain copy serves everywhere
}

Result WorkFile::copyFrom(const InputFile& source, const std::function<bool(std::uint64_t)>& copied)
{
    Result r;
    std::unique_ptr<char[]> buffer(new char[kChunkSize]);
    std::uint64_t offset = 0;
    for (;;) {
        auto n = source.readAt(offset, buffer.get(), kChunkSize, r.error);
        if (!n) {
            r.outcome = Outcome::Failed;
            return r;
        }
        if (*n == 0)
            break;
        if (!writeAllAt(handleOf(handle_), offset, buffer.get(), *n)) {
            r.outcome = Outcome::Failed;
            r.error.reason = describe("cannot write", tempPath_, ::GetLastError());
            return r;
        }
        offset += *n;
        if (offset > size_)
            size_ = offset;
        if (copied && !copied(offset)) {
            r.outcome = Outcome::Cancelled;
            return r;
        }
    }
    return r;
}

bool WorkFile::writeAt(std::uint64_t offset, const void* data, std::size_t count, Error& error)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - count) {
        error.reason = describe("cannot write", tempPath_, ERROR_FILE_TOO_LARGE);
        return false;
    }
    if (!writeAllAt(handleOf(handle_), offset, data, count)) {
        error.reason = describe("cannot write", tempPath_, ::GetLastError());
        return false;
    }
    if (offset + count > size_)
        size_ = offset + count;
    return true;
}

bool WorkFile::append(const void* data, std::size_t count, Error& error)
{
    return writeAt(size_, data, count, error);
}

bool WorkFile::commit(Error& error, const std::string& keepOldAs)
{
    if (handle_ < 0) {
        error.reason = "nothing to write for " + destination_;
        return false;
    }
    HANDLE h = handleOf(handle_);
    handle_ = -1;
    std::string ignored;
    const std::optional<std::wstring> temp = win32::widePath(tempPath_, ignored);
    auto fail = [&](std::string message) {
        error.reason = std::move(message);
        if (temp)
            ::DeleteFileW(temp->c_str());
        tempPath_.clear();
        return false;
    };
    if (!::FlushFileBuffers(h)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(h);
        return fail(describe("cannot write", tempPath_, code));
    }
    ::CloseHandle(h);
    const std::optional<std::wstring> target = wide("cannot replace", destination_, error);
    std::optional<std::wstring> keep;
    if (!keepOldAs.empty())
        keep = wide("cannot keep the old file as", keepOldAs, error);
    if (!temp || !target || (!keepOldAs.empty() && !keep))
        return fail(error.reason);

    bool oldMoved = false; // the destination itself was renamed to keepOldAs
    if (keep) {
        if (!linkOver(destination_, keepOldAs)) {
            const DWORD code = ::GetLastError();
            if (!noHardLinks(code))
                return fail(describe("cannot keep the old file as", keepOldAs, code));
            // No hard links here (FAT, exFAT): the old file itself moves aside, and comes back
            // if the new one cannot take its place.
            if (!moveOver(*target, *keep))
                return fail(describe("cannot keep the old file as", keepOldAs, ::GetLastError()));
            oldMoved = true;
        }
    }
    // An existing file is replaced so that the new one keeps its attributes, security and
    // creation time; a new one is moved into place, on disk before the call returns. So is one
    // whose path needs the long form: Wine's ReplaceFileW overruns its stack on such a path.
    const bool exists = !oldMoved && ::GetFileAttributesW(target->c_str()) != INVALID_FILE_ATTRIBUTES &&
                        !target->starts_with(L"\\\\?\\");
    const bool replaced = exists ? ::ReplaceFileW(target->c_str(), temp->c_str(), nullptr,
                                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                                 : moveOver(*temp, *target);
    if (!replaced) {
        DWORD code = ::GetLastError();
        if (code == ERROR_UNABLE_TO_REMOVE_REPLACED || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
            code = ERROR_SHARING_VIOLATION; // the old file is open in a program that does not share it
        if (oldMoved)
            ::MoveFileExW(keep->c_str(), target->c_str(), MOVEFILE_WRITE_THROUGH);
        return fail(describe("cannot replace", destination_, code));
    }
    tempPath_.clear();
    return true;
}

void WorkFile::discard()
{
    if (handle_ >= 0)
        ::CloseHandle(handleOf(handle_));
    handle_ = -1;
    if (!tempPath_.empty()) {
        std::string ignored;
        if (auto w = win32::widePath(tempPath_, ignored))
            ::DeleteFileW(w->c_str());
    }
    tempPath_.clear();
    size_ = 0;
}

// ---- free functions

Result durableCopy(const std::string& source, const std::string& destination, const Progress& progress)
{
    Result r;
    InputFile in;
    if (!in.open(source, r.error)) {
        r.outcome = Outcome::Failed;
        return r;
    }
    const std::uint64_t total = in.size();
    if (progress && !progress(0, total)) {
        r.outcome = Outcome::Cancelled;
        return r;
    }
    WorkFile out;
    if (!out.create(destination, r.error, &in)) {
        r.outcome = Outcome::Failed;
        return r;
    }
    auto space = freeSpace(out.destination(), r.error);
    if (space && *space < total) {
        r.outcome = Outcome::Failed;
        r.error.reason = "not enough free space for a copy of " + source + " beside " + destination + ": " +
                         std::to_string(total) + " bytes needed, " + std::to_string(*space) + " free";
        return r;
    }
    r = out.copyFrom(in, [&](std::uint64_t copied) { return !progress || progress(copied, total); });
    if (!r.ok())
        return r;
    if (out.size() != total) {
        r.outcome = Outcome::Failed;
        r.error.reason = source + " changed its size while it was copied";
        return r;
    }
    in.close(); // a copy over the source itself must not find it open
    if (!out.commit(r.error))
        r.outcome = Outcome::Failed;
    return r;
}

namespace {

// The root of the volume that holds `path`, or of its folder when it does not exist yet.
std::optional<std::wstring> volumeOf(const std::string& path, Error& error)
{
    for (const std::string& p : {path, folderOf(path)}) {
        const std::optional<std::wstring> w = wide("cannot examine", p, error);
        if (!w)
            return std::nullopt;
        if (::GetFileAttributesW(w->c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        std::wstring root(w->size() + MAX_PATH, L'\0');
        if (!::GetVolumePathNameW(w->c_str(), root.data(), static_cast<DWORD>(root.size()))) {
            error.reason = describe("cannot examine the file system of", path, ::GetLastError());
            return std::nullopt;
        }
        root.resize(std::wcslen(root.c_str()));
        return root;
    }
    error.reason = describe("cannot examine", path, ERROR_PATH_NOT_FOUND);
    return std::nullopt;
}

} // namespace

std::optional<bool> sameFileSystem(const std::string& a, const std::string& b, Error& error)
{
    auto va = volumeOf(a, error);
    if (!va)
        return std::nullopt;
    auto vb = volumeOf(b, error);
    if (!vb)
        return std::nullopt;
    return ::CompareStringOrdinal(va->c_str(), static_cast<int>(va->size()), vb->c_str(),
                                  static_cast<int>(vb->size()), TRUE) == CSTR_EQUAL;
}

std::optional<std::uint64_t> freeSpace(const std::string& path, Error& error)
{
    ULARGE_INTEGER available;
    for (const std::string& p : {path, folderOf(path)}) {
        std::string ignored;
        const std::optional<std::wstring> w = win32::widePath(p, ignored);
        if (w && ::GetDiskFreeSpaceExW(w->c_str(), &available, nullptr, nullptr))
            return static_cast<std::uint64_t>(available.QuadPart);
    }
    error.reason = describe("cannot examine the file system of", path, ::GetLastError());
    return std::nullopt;
}

std::optional<std::string> resolvePath(const std::string& path, Error& error)
{
    const std::optional<std::wstring> w = wide("cannot find", path, error);
    if (!w)
        return std::nullopt;
    HANDLE h = ::CreateFileW(w->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error.reason = describe("cannot find", path, ::GetLastError());
        return std::nullopt;
    }
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            const DWORD code = ::GetLastError();
            ::CloseHandle(h);
            error.reason = describe("cannot find", path, code);
            return std::nullopt;
        }
        if (n < out.size()) {
            out.resize(n);
            break;
        }
        out.resize(n + 1);
    }
    ::CloseHandle(h);
    return win32::pathFromSystem(out);
}

void removeStaleWorkFiles(const std::string& folder)
{
    std::string ignored;
    const std::optional<std::wstring> pattern =
        win32::widePath(joinPath(folder.empty() ? "." : folder, std::string(kWorkPrefix) + "*"), ignored);
    if (!pattern)
        return;
    WIN32_FIND_DATAW found;
    HANDLE h =
        ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE)
        return;
    const std::wstring base = pattern->substr(0, pattern->size() - (kWorkPrefix.size() + 1));
    do {
        // A work file that is still open refuses to go (it does not share its deletion).
        ::DeleteFileW((base + found.cFileName).c_str());
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
}

} // namespace brindle::fileio
