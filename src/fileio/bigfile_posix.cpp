// SPDX-License-Identifier: GPL-3.0-or-later
#include "bigfile.h"

#include "posixerror.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

namespace brindle::fileio {

using posix::describe;
using posix::plainReason;
using posix::replaceRefusal;

namespace {

// Work files with a name start with this, whatever the destination's name, so that a long
// destination name cannot make the work file's name too long, and stale ones can be found.
constexpr std::string_view kWorkPrefix = ".brindle-work-";
constexpr std::string_view kKeepPrefix = ".brindle-keep-";

int fdOf(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

std::string folderOf(const std::string& path)
{
    auto folder = splitPath(path).first;
    return folder.empty() ? std::string(".") : folder;
}

bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t count)
{
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = ::pwrite(fd, p, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// A fresh name in `folder` beginning with `prefix`: 16 random hex digits after it.
std::string freshName(const std::string& folder, std::string_view prefix)
{
    unsigned char bytes[8] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0)
            break; // rare; the counter below still makes the name differ
        got += static_cast<std::size_t>(n);
    }
    static std::atomic<unsigned> counter{0};
    const unsigned c = counter.fetch_add(1);
    bytes[0] ^= static_cast<unsigned char>(c);
    bytes[1] ^= static_cast<unsigned char>(c >> 8);
    static const char hex[] = "0123456789abcdef";
    std::string name(prefix);
    for (unsigned char b : bytes) {
        name += hex[b >> 4];
        name += hex[b & 15];
    }
    return joinPath(folder, name);
}

// Whether `path` still names the file open as `fd`.
bool namesOpenFile(const std::string& path, int fd)
{
    struct stat byName, byFd;
    return ::lstat(path.c_str(), &byName) == 0 && ::fstat(fd, &byFd) == 0 && byName.st_dev == byFd.st_dev &&
           byName.st_ino == byFd.st_ino;
}

// A named work file in `folder`, locked for as long as it stays open, so that the stale-file
// sweep of another process can tell it from one whose maker was killed. -1 with errno set.
int createNamedWorkFile(const std::string& folder, mode_t mode, std::string& name)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = freshName(folder, kWorkPrefix);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A sweep may have taken the new file for a stale one before it was locked; then the
        // name is gone or the lock is taken, and the next name is tried. Where the file system
        // has no locks, no sweep can remove the file either.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if ((locked || errno != EWOULDBLOCK) && namesOpenFile(name, fd))
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Whether unnamed work files can be made and named later (through /proc/self/fd).
bool canNameLater()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Gives the file at `from` a second name at `to`: directly when `to` is free, else through a
// fresh name in `to`'s folder so that the existing `to` is replaced in one step. False with
// errno set when it cannot.
bool linkOver(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string link = freshName(folderOf(to), kKeepPrefix);
        if (::link(from.c_str(), link.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::rename(link.c_str(), to.c_str()) != 0) {
            int err = errno;
            ::unlink(link.c_str());
            errno = err;
            return false;
        }
        // When `to` already was another name of the same file, rename() leaves both names.
        ::unlink(link.c_str());
        return true;
    }
    errno = EEXIST;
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

} // namespace

std::string posix::replaceRefusal(const std::string& path, const struct stat& st)
{
    // A rename needs only the folder's permission; the file's own is what the user set.
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
    if ((st.st_mode & 0222) == 0)
        return "the file is read-only";
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return plainReason(errno);
    if (st.st_uid != ::geteuid() && ::geteuid() != 0)
        return "it belongs to another user, and a new copy would belong to you";
    return {};
}

// ---- InputFile

bool InputFile::open(const std::string& path, Error& error)
{
    close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error.reason = describe("cannot open", path, errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error.reason = describe("cannot examine", path, errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error.reason = path + (S_ISDIR(st.st_mode) ? " is a folder, not a file" : " is not a regular file");
        ::close(fd);
        return false;
    }
    handle_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    path_ = path;
    return true;
}

void InputFile::close()
{
    if (handle_ >= 0)
        ::close(fdOf(handle_));
    handle_ = -1;
}

std::optional<std::size_t> InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t count,
                                             Error& error) const
{
    if (offset > static_cast<std::uint64_t>(LLONG_MAX))
        return std::size_t{0}; // nothing can be stored there
    char* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = ::pread(fdOf(handle_), p + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error.reason = describe("cannot read", path_, errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void InputFile::adviseSequential() const
{
    if (handle_ >= 0)
        ::posix_fadvise(fdOf(handle_), 0, 0, POSIX_FADV_SEQUENTIAL);
}

// ---- WorkFile

WorkFile::~WorkFile()
{
    discard();
}

bool WorkFile::create(const std::string& destination, Error& error, const InputFile* permissionsFrom)
{
    discard();
    const std::string folder = folderOf(destination);
    sweepOnce(folder);

    // The mode wanted is given at creation, and the kernel applies the umask to a new file's
    // defaults; a mode copied from another file is set exactly.
    mode_t mode = 0666;
    bool exactMode = false;
    struct stat st;
    bool replacing = false;
    if (::stat(destination.c_str(), &st) == 0) {
        if (std::string why = replaceRefusal(destination, st); !why.empty()) {
            error.reason = "cannot replace " + destination + ": " + why;
            return false;
        }
        replacing = true;
        mode = st.st_mode & 07777;
        exactMode = true;
    } else if (errno != ENOENT) {
        error.reason = describe("cannot examine", destination, errno);
        return false;
    }
    struct stat from;
    if (permissionsFrom && permissionsFrom->isOpen() && ::fstat(fdOf(permissionsFrom->handle_), &from) == 0) {
        mode = from.st_mode & 07777;
        exactMode = true;
    }

    const mode_t createMode = exactMode ? 0600 : mode;
    int fd = -1;
    std::string named;
#if defined(O_TMPFILE)
    if (canNameLater()) {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, createMode);
        // The file system may not offer unnamed files; a named one then takes its place.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error.reason = describe("cannot create a work file in", folder, errno);
            return false;
        }
        // Locked before it gets a name, for the same reason as a named one.
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
    }
#endif
    if (fd < 0) {
        fd = createNamedWorkFile(folder, createMode, named);
        if (fd < 0) {
            error.reason = describe("cannot create a work file in", folder, errno);
            return false;
        }
    }
    if (exactMode && ::fchmod(fd, mode) != 0 && replacing) {
        error.reason = describe("cannot give the work file the permissions of", destination, errno);
        ::close(fd);
        if (!named.empty())
            ::unlink(named.c_str());
        return false;
    }
    if (replacing && !permissionsFrom && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        (void)!::fchown(fd, st.st_uid, st.st_gid); // the group is best effort; only root gives files away
    handle_ = fd;
    size_ = 0;
    destination_ = destination;
    tempPath_ = named;
    return true;
}

bool WorkFile::cloneFrom(const InputFile& source)
{
#if defined(__linux__) && defined(FICLONE)
    if (handle_ < 0 || !source.isOpen())
        return false;
    if (::ioctl(fdOf(handle_), FICLONE, fdOf(source.handle_)) != 0)
        return false;
    size_ = source.size();
    return true;
#else
    (void)source;
    return false;
#endif
}

Result WorkFile::copyFrom(const InputFile& source, const std::function<bool(std::uint64_t)>& copied)
{
    Result r;
    source.adviseSequential();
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
        if (!writeAllAt(fdOf(handle_), offset, buffer.get(), *n)) {
            r.outcome = Outcome::Failed;
            r.error.reason = describe("cannot write the work file for", destination_, errno);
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
    if (offset > static_cast<std::uint64_t>(LLONG_MAX) - count) {
        error.reason = describe("cannot write the work file for", destination_, EFBIG);
        return false;
    }
    if (!writeAllAt(fdOf(handle_), offset, data, count)) {
        error.reason = describe("cannot write the work file for", destination_, errno);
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
    const int fd = fdOf(handle_);
    auto fail = [&](std::string message) {
        error.reason = std::move(message);
        discard();
        return false;
    };
    if (::fsync(fd) != 0)
        return fail(describe("cannot write the work file for", destination_, errno));
    if (tempPath_.empty()) {
        // An unnamed work file gets its name only now; its lock keeps it from other sweeps.
        const std::string name = freshName(folderOf(destination_), kWorkPrefix);
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return fail(describe("cannot name the work file for", destination_, errno));
        tempPath_ = name;
    }

    bool oldMoved = false; // the destination itself was renamed to keepOldAs
    if (!keepOldAs.empty()) {
        if (!linkOver(destination_, keepOldAs)) {
            if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
                return fail(describe("cannot keep the old file as", keepOldAs, errno));
            // No hard links here (FAT, exFAT): the old file itself moves aside, and comes back
            // if the new one cannot take its place.
            if (::rename(destination_.c_str(), keepOldAs.c_str()) != 0)
                return fail(describe("cannot keep the old file as", keepOldAs, errno));
            oldMoved = true;
        }
    }
    if (::rename(tempPath_.c_str(), destination_.c_str()) != 0) {
        int err = errno;
        if (oldMoved)
            ::rename(keepOldAs.c_str(), destination_.c_str());
        return fail(describe("cannot replace", destination_, err));
    }
    tempPath_.clear();
    // After a successful fsync a failing close loses nothing.
    ::close(fd);
    handle_ = -1;
    syncFolder(folderOf(destination_));
    if (!keepOldAs.empty() && folderOf(keepOldAs) != folderOf(destination_))
        syncFolder(folderOf(keepOldAs));
    return true;
}

void WorkFile::discard()
{
    // The name goes first: once the file is closed its lock is gone, and a sweep may take it.
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    if (handle_ >= 0)
        ::close(fdOf(handle_));
    handle_ = -1;
    size_ = 0;
}

void removeStaleWorkFiles(const std::string& folder)
{
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    while (struct dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (!name.starts_with(kWorkPrefix))
            continue;
        // Opened for writing where it can be: network file systems lock only such files.
        int fd = ::openat(dfd, e->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat byFd, byName;
        // Whoever made it holds its lock until it is renamed or removed: a free lock means the
        // maker is gone. The name must still lead to the file that was locked.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &byFd) == 0 && S_ISREG(byFd.st_mode) &&
            ::fstatat(dfd, e->d_name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && byName.st_ino == byFd.st_ino &&
            byName.st_dev == byFd.st_dev)
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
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
    if (!out.cloneFrom(in)) {
        auto space = freeSpace(out.destination(), r.error);
        if (space && *space < total) {
            r.outcome = Outcome::Failed;
            r.error.reason = "not enough free space for a copy of " + source + " beside " + destination +
                             ": " + std::to_string(total) + " bytes needed, " + std::to_string(*space) +
                             " free";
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
    } else if (progress && !progress(total, total)) {
        r.outcome = Outcome::Cancelled;
        return r;
    }
    if (!out.commit(r.error))
        r.outcome = Outcome::Failed;
    return r;
}

namespace {

std::optional<struct stat> statSelfOrFolder(const std::string& path, Error& error)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return st;
    if (errno == ENOENT && ::stat(folderOf(path).c_str(), &st) == 0)
        return st;
    error.reason = describe("cannot examine", path, errno);
    return std::nullopt;
}

} // namespace

std::optional<bool> sameFileSystem(const std::string& a, const std::string& b, Error& error)
{
    auto sa = statSelfOrFolder(a, error);
    if (!sa)
        return std::nullopt;
    auto sb = statSelfOrFolder(b, error);
    if (!sb)
        return std::nullopt;
    return sa->st_dev == sb->st_dev;
}

std::optional<std::uint64_t> freeSpace(const std::string& path, Error& error)
{
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) != 0 && ::statvfs(folderOf(path).c_str(), &vfs) != 0) {
        error.reason = describe("cannot examine the file system of", path, errno);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

std::optional<std::string> resolvePath(const std::string& path, Error& error)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        error.reason = describe("cannot find", path, errno);
        return std::nullopt;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

} // namespace brindle::fileio
