/*
 * Makes large file copies and replacements durable on POSIX systems. InputFile reads a regular
 * file by offset with pread. WorkFile builds new content in a hidden temporary beside its
 * destination and commits it with fsync and rename. durableCopy joins the two, so the destination
 * changes only once the copy is complete. A WorkFile must be created before it is cloned into,
 * copied into or written; commit or discard ends it, and discard removes any temporary that commit
 * has not taken. Handles are stored as integers that fdOf turns back into descriptors, with -1
 * meaning closed. sameFileSystem and freeSpace fall back to the parent folder when a path does not
 * exist yet.
 */
#include "bigfile.h"

#include "fileio.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

namespace brindle::bigfile {

namespace {

std::string describe(const char* what, const std::string& path, int err)
{
    // Builds "<what> <path>: <system text>", with the text from strerror for err, so callers pass
    // errno captured right after the failing call.
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// Handles are kept as std::intptr_t, but on this platform they hold descriptors returned by open()
// or mkostemp(), so narrowing back to int loses nothing.
int fdOf(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

std::string folderOf(const std::string& path)
{
    auto folder = fileio::splitPath(path).first;
    // A bare name such as "data.bin" yields no folder from splitPath; "." stands in so that open()
    // and statvfs() get a usable path.
    return folder.empty() ? std::string(".") : folder;
}

void syncFolder(const std::string& folder)
{
    // Makes a rename durable; a failure here does not undo the rename, so it is not reported.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is skipped silently, for the same reason as the fsync result.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t count)
{
    const char* p = static_cast<const char*>(data);
    // pwrite may write fewer bytes than asked, so the pointer, offset and remaining count advance
    // by each partial result until all bytes are written.
    while (count > 0) {
        ssize_t n = ::pwrite(fd, p, count, static_cast<off_t>(offset));
        if (n < 0) {
            // Interrupted before writing anything, so the same call is simply retried.
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero-byte write with bytes still pending would loop forever; it is reported as EIO so
        // that callers building a message from errno get a reason.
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

// A name for a new entry beside `path` that nobody else uses at the moment.
std::string siblingName(const std::string& path, const char* tag)
{
    // The process-wide atomic counter keeps two calls in one process apart even within one clock
    // tick; the pid separates processes, and the reduced clock reading separates reuses of a pid.
    static std::atomic<unsigned> counter{0};
    auto [folder, name] = fileio::splitPath(path);
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // The leading dot hides the name: for /d/f.bin with tag "keep", pid 42 and counter 0, this
    // gives /d/.f.bin.keep.42.0.<clock>.
    std::string base = "." + name + "." + tag + "." + std::to_string(::getpid()) + "." +
                       std::to_string(counter.fetch_add(1)) + "." + std::to_string(now % 1000000007);
    return fileio::joinPath(folder, base);
}

// Gives the file at `from` a second name at `to`, through a fresh name in `to`'s folder so that
// an existing `to` is replaced in one step. False with errno set when it cannot.
bool linkOver(const std::string& from, const std::string& to)
{
    // Up to 16 fresh names are tried. link() fails with EEXIST when the name is taken, which only
    // means another name must be drawn; any other error ends the attempt.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string link = siblingName(to, "keep");
        if (::link(from.c_str(), link.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // rename() replaces an existing `to` in one step, so `to` never goes missing. On failure
        // the extra name is removed, and the rename's errno is restored for the caller.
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
    // Every attempt collided, so the result is reported as EEXIST.
    errno = EEXIST;
    return false;
}

} // namespace

// ---- InputFile

InputFile::~InputFile()
{
    close();
}

// The moved-from object is marked closed, so only one object ever closes the descriptor.
InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_), size_(other.size_), path_(std::move(other.path_))
{
    other.handle_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    // Without this guard, a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        size_ = other.size_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
    }
    return *this;
}

bool InputFile::open(const std::string& path, std::string& error)
{
    // Any file held before is released first, so an InputFile owns at most one descriptor.
    close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = describe("cannot open", path, errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = describe("cannot examine", path, errno);
        ::close(fd);
        return false;
    }
    // Only regular files are accepted, because st_size gives a file's length only for those.
    if (!S_ISREG(st.st_mode)) {
        error = path + (S_ISDIR(st.st_mode) ? " is a folder, not a file" : " is not a regular file");
        ::close(fd);
        return false;
    }
    handle_ = fd;
    // size_ is a snapshot taken at open; durableCopy compares against it to notice a source that
    // grew or shrank while it was read.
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
                                             std::string& error) const
{
    // Such an offset cannot become a non-negative off_t, so the call reports end of file instead
    // of handing pread a negative offset.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX))
        return std::size_t{0}; // nothing can be stored there
    char* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    // Loops over short reads and returns fewer than count bytes only at end of file: asking for
    // 1000 bytes with 300 left yields 300.
    while (got < count) {
        ssize_t n = ::pread(fdOf(handle_), p + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = describe("cannot read", path_, errno);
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

bool WorkFile::create(const std::string& destination, std::string& error, const InputFile* permissionsFrom)
{
    // Starts from a clean state, removing any temporary from an earlier create.
    discard();
    auto [folder, name] = fileio::splitPath(destination);
    // mkostemp fills in the six X's. Keeping the temporary in the destination's folder puts it on
    // the same file system, which is what lets commit replace the destination with rename().
    std::string tmpl = fileio::joinPath(folder, "." + name + ".XXXXXX");
    mode_t mode = 0;
    struct stat st;
    bool haveOwner = false;
    // The mode comes, in order, from the source being copied, from an existing regular destination
    // (whose owner is carried over too), or from 0666 less the umask; a umask of 022 gives 0644.
    if (permissionsFrom && permissionsFrom->isOpen() && ::fstat(fdOf(permissionsFrom->handle_), &st) == 0) {
        mode = st.st_mode & 07777;
    } else if (::stat(destination.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
        haveOwner = true;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and immediately put back.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        error = describe("cannot create a file in", folder.empty() ? std::string(".") : folder, errno);
        return false;
    }
    (void)::fchmod(fd, mode);
    if (haveOwner && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        (void)!::fchown(fd, st.st_uid, st.st_gid); // best effort: only root may give files away
    handle_ = fd;
    size_ = 0;
    destination_ = destination;
    // tempPath_ now holds the filled-in name; discard, or a failed commit, unlinks exactly this
    // path.
    tempPath_ = tmpl;
    return true;
}

bool WorkFile::cloneFrom(const InputFile& source)
{
#if defined(__linux__) && defined(FICLONE)
    // FICLONE makes the temporary share the source's data blocks where the file system supports
    // it. Returning false tells the caller to copy the bytes instead.
    if (handle_ < 0 || !source.isOpen())
        return false;
    if (::ioctl(fdOf(handle_), FICLONE, fdOf(source.handle_)) != 0)
        return false;
    size_ = source.size();
    return true;
#else
    (void)source;
    // Cloning is never available in this build, so callers always fall back to copying.
    return false;
#endif
}

Result WorkFile::copyFrom(const InputFile& source, const std::function<bool(std::uint64_t)>& copied)
{
    Result r;
    // Reads chunk by chunk at the same offsets in both files until a read returns zero. The result
    // has the source's current length, which may differ from its size at open.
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
            r.error = describe("cannot write", tempPath_, errno);
            return r;
        }
        offset += *n;
        // size_ tracks the end of the furthest byte written, not the number of bytes written.
        if (offset > size_)
            size_ = offset;
        // The callback receives the running byte count after each chunk. Returning false stops
        // with Cancelled, leaving the temporary for discard or the destructor to remove.
        if (copied && !copied(offset)) {
            r.outcome = Outcome::Cancelled;
            return r;
        }
    }
    return r;
}

bool WorkFile::writeAt(std::uint64_t offset, const void* data, std::size_t count, std::string& error)
{
    // A write whose end would pass LLONG_MAX is rejected as EFBIG. The check is written as a
    // subtraction so that it cannot overflow itself: offset LLONG_MAX-10 with count 20 fails here.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX) - count) {
        error = describe("cannot write", tempPath_, EFBIG);
        return false;
    }
    if (!writeAllAt(fdOf(handle_), offset, data, count)) {
        error = describe("cannot write", tempPath_, errno);
        return false;
    }
    if (offset + count > size_)
        size_ = offset + count;
    return true;
}

bool WorkFile::append(const void* data, std::size_t count, std::string& error)
{
    // Appends after the furthest byte written so far, not at a file position: after writeAt(100,
    // data, 5) on an empty file, the next append lands at 105.
    return writeAt(size_, data, count, error);
}

bool WorkFile::commit(std::string& error, const std::string& keepOldAs)
{
    // After any commit attempt handle_ is -1, so a second commit fails here.
    if (handle_ < 0) {
        error = "nothing to write for " + destination_;
        return false;
    }
    int fd = fdOf(handle_);
    // handle_ is cleared before anything can fail, so discard and the destructor never close this
    // descriptor again; from here on, tempPath_ alone decides what discard removes.
    handle_ = -1;
    // Every failure from here on removes the temporary and clears tempPath_, so that discard has
    // nothing left to delete.
    auto fail = [&](std::string message) {
        error = std::move(message);
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    };
    // The data must reach the disk before the rename makes it visible under the destination name.
    // close() is checked as well, because a write error can still be reported there.
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return fail(describe("cannot write", tempPath_, err));
    }
    if (::close(fd) != 0)
        return fail(describe("cannot write", tempPath_, errno));

    bool oldMoved = false; // the destination itself was renamed to keepOldAs
    // keepOldAs asks for the current destination to survive under a second name. linkOver adds
    // that name while the destination keeps its own, so the destination never disappears.
    if (!keepOldAs.empty()) {
        if (!linkOver(destination_, keepOldAs)) {
            // Only these four errors lead to moving the file itself aside; any other error fails
            // the commit with nothing changed.
            if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
                return fail(describe("cannot keep the old file as", keepOldAs, errno));
            // No hard links here (FAT, exFAT): the old file itself moves aside, and comes back
            // if the new one cannot take its place.
            if (::rename(destination_.c_str(), keepOldAs.c_str()) != 0)
                return fail(describe("cannot keep the old file as", keepOldAs, errno));
            oldMoved = true;
        }
    }
    // This rename is the one step that makes the new content visible. If it fails after the old
    // file was moved aside, the old file is renamed back so that the destination still exists.
    if (::rename(tempPath_.c_str(), destination_.c_str()) != 0) {
        int err = errno;
        if (oldMoved)
            ::rename(keepOldAs.c_str(), destination_.c_str());
        return fail(describe("cannot replace", destination_, err));
    }
    tempPath_.clear();
    // Syncing the folder makes the rename itself durable; the folder of keepOldAs is synced as
    // well when it is a different folder.
    syncFolder(folderOf(destination_));
    if (!keepOldAs.empty() && folderOf(keepOldAs) != folderOf(destination_))
        syncFolder(folderOf(keepOldAs));
    return true;
}

void WorkFile::discard()
{
    // Each step checks the state first, so discard may be called repeatedly, including after
    // commit.
    if (handle_ >= 0)
        ::close(fdOf(handle_));
    handle_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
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
    // total is the size at open; both the progress reports and the final size check use it.
    const std::uint64_t total = in.size();
    // Progress is first reported at 0 of total, and may cancel the copy before any file is
    // created.
    if (progress && !progress(0, total)) {
        r.outcome = Outcome::Cancelled;
        return r;
    }
    WorkFile out;
    // Passing &in copies the source's permission bits to the new file.
    if (!out.create(destination, r.error, &in)) {
        r.outcome = Outcome::Failed;
        return r;
    }
    // A clone finishes the whole copy at once. Otherwise the bytes are copied, after checking the
    // free space where the temporary lives.
    if (!out.cloneFrom(in)) {
        auto space = freeSpace(out.tempPath(), r.error);
        // When the free space cannot be determined, the copy is tried anyway; the assignment of
        // copyFrom's result below replaces r, including its error text.
        if (space && *space < total) {
            r.outcome = Outcome::Failed;
            r.error = "not enough free space for a copy of " + source + " beside " + destination + ": " +
                      std::to_string(total) + " bytes needed, " + std::to_string(*space) + " free";
            return r;
        }
        r = out.copyFrom(in, [&](std::uint64_t copied) { return !progress || progress(copied, total); });
        if (!r.ok())
            return r;
        // copyFrom stops at end of file, so a source that changed since open shows up here: 1000
        // bytes at open but 1200 copied fails.
        if (out.size() != total) {
            r.outcome = Outcome::Failed;
            r.error = source + " changed its size while it was copied";
            return r;
        }
    } else if (progress && !progress(total, total)) {
        r.outcome = Outcome::Cancelled;
        return r;
    }
    // No keepOldAs is given, so the destination is simply replaced; a failed commit has already
    // removed the temporary.
    if (!out.commit(r.error))
        r.outcome = Outcome::Failed;
    return r;
}

namespace {

// For a path that does not exist yet (ENOENT), its folder stands in, so a destination about to be
// created can still be placed on a file system.
std::optional<struct stat> statSelfOrFolder(const std::string& path, std::string& error)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return st;
    // When the folder cannot be examined either, the reported errno comes from that second stat.
    if (errno == ENOENT && ::stat(folderOf(path).c_str(), &st) == 0)
        return st;
    error = describe("cannot examine", path, errno);
    return std::nullopt;
}

} // namespace

std::optional<bool> sameFileSystem(const std::string& a, const std::string& b, std::string& error)
{
    auto sa = statSelfOrFolder(a, error);
    if (!sa)
        return std::nullopt;
    auto sb = statSelfOrFolder(b, error);
    if (!sb)
        return std::nullopt;
    // Equal st_dev values mean both paths lie on the same mounted file system.
    return sa->st_dev == sb->st_dev;
}

std::optional<std::uint64_t> freeSpace(const std::string& path, std::string& error)
{
    struct statvfs vfs;
    // Falls back to the folder on any failure, not only ENOENT; the errno reported comes from the
    // second call.
    if (::statvfs(path.c_str(), &vfs) != 0 && ::statvfs(folderOf(path).c_str(), &vfs) != 0) {
        error = describe("cannot examine the file system of", path, errno);
        return std::nullopt;
    }
    // f_bavail counts the blocks available to unprivileged users, in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000 bytes.
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

std::optional<std::string> resolvePath(const std::string& path, std::string& error)
{
    // Given a null buffer, realpath allocates the result itself, which is why it is released with
    // free() after copying.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        error = describe("cannot find", path, errno);
        return std::nullopt;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

} // namespace brindle::bigfile
