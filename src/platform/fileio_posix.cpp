/*
 * POSIX versions of the fileio functions, working on raw descriptors and byte-string paths.
 * replaceFileAtomically is the main path: followLinks finds the real target, permission and owner
 * checks run on it, and writeAll fills a mkostemp file beside it. Then fsync, rename and a folder
 * fsync make the swap durable, and stampOf reports the new file. Reads retry on EINTR and check
 * their size limit both before and while reading. errno values become lowercase plain phrases
 * through plainReason.
 */
#include "fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace brindle::fileio {

namespace {

std::string errnoText(int err)
{
    return plainReason(err);
}

FileStamp stampOf(const struct stat& st)
{
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds are scaled to nanoseconds and the fraction is added: 2 s and 5 ns give 2000000005.
    s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// Writes all pieces with as few system calls as the kernel allows, a batch at a time.
bool writeAll(int fd, std::span<const std::string_view> pieces)
{
    // At most eight pieces go to one writev. Empty pieces take no slot, so a batch made only of
    // empty pieces writes nothing.
    constexpr std::size_t kBatch = 8;
    while (!pieces.empty()) {
        iovec iov[kBatch];
        std::size_t count = 0;
        const std::size_t taken = std::min(kBatch, pieces.size());
        for (std::size_t i = 0; i < taken; ++i)
            if (!pieces[i].empty())
                iov[count++] = iovec{const_cast<char*>(pieces[i].data()), pieces[i].size()};
        // The span moves on before the write, because iov points into the pieces' own data and not
        // into the span.
        pieces = pieces.subspan(taken);
        iovec* next = iov;
        while (count > 0) {
            const ssize_t n = ::writev(fd, next, static_cast<int>(count));
            if (n < 0) {
                // An interrupted call is retried with the same remaining entries. Any other
                // failure leaves errno for the caller to read.
                if (errno == EINTR)
                    continue;
                return false;
            }
            // A partial write consumes whole entries first and then advances into the next one.
            // For pieces of 10 and 20 bytes, a return of 15 drops the first and leaves the second
            // starting 5 bytes in, with 15 bytes still to write.
            auto done = static_cast<std::size_t>(n);
            while (count > 0 && done >= next->iov_len) {
                done -= next->iov_len;
                ++next;
                --count;
            }
            if (count > 0) {
                next->iov_base = static_cast<char*>(next->iov_base) + done;
                next->iov_len -= done;
            }
        }
    }
    return true;
}

// Follows links from `path` to the name they end at, which need not exist (`exists` says).
// `st` describes that final file when it exists.
std::optional<std::string> followLinks(const std::string& path, struct stat& st, bool& exists,
                                       std::string& error)
{
    std::string p = path;
    for (int hops = 0;; ++hops) {
        if (::lstat(p.c_str(), &st) != 0) {
            // A missing final name is not an error. It is returned with exists false, so a
            // dangling link leads to the file it names.
            if (errno == ENOENT) {
                exists = false;
                return p;
            }
            error = errnoText(errno);
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return p;
        }
        // After 40 hops the chain counts as circular.
        if (hops == 40) {
            error = "it is a link that leads in a circle";
            return std::nullopt;
        }
        // The room comes from the link's st_size, or 255 when that is zero, plus one byte.
        // readlink does not add a terminator, so a result that fills the buffer may be cut short
        // and is read again with twice the room.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
            if (n < 0) {
                error = errnoText(errno);
                return std::nullopt;
            }
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2); // the link changed under us: try with more room
        }
        const auto slash = p.find_last_of('/');
        // An absolute target replaces the path. A relative one is joined to the link's folder, so
        // "a/cfg" pointing to "../x" becomes "a/../x". A link name without a slash uses the target
        // as it stands.
        p = target.starts_with('/') || slash == std::string::npos ? target : p.substr(0, slash + 1) + target;
    }
}

} // namespace

std::string plainReason(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENOENT:
        return "it does not exist";
    case ENOTDIR:
        return "a part of its path is not a folder";
    case EISDIR:
        return "it is a folder, not a file";
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EROFS:
        return "the disk is read-only";
    case ENAMETOOLONG:
        return "its name is too long";
    case ELOOP:
        return "it is a link that leads in a circle";
    case EIO:
        return "the disk could not be read or written (input/output error)";
    default:
        break;
    }
    // For codes not listed, the strerror text gets a lowercase first letter unless the second
    // letter is also a capital. "Xy..." becomes "xy...", while a text starting with two capitals
    // keeps its case.
    std::string text = std::strerror(err);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
        !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = static_cast<char>(text[0] + 32);
    return text;
}

StatResult statFile(const std::string& path)
{
    StatResult r;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR counts as missing, because a path through a non-folder cannot name anything.
        // stat follows links, so a dangling link is also Missing.
        if (errno == ENOENT || errno == ENOTDIR) {
            r.status = StatStatus::Missing;
        } else {
            r.status = StatStatus::Error;
            r.error = errnoText(errno);
        }
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.status = StatStatus::NotAFile;
        r.error = S_ISDIR(st.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
        return r;
    }
    r.status = StatStatus::Regular;
    r.stamp = stampOf(st);
    return r;
}

bool readWholeFile(const std::string& path, std::string& out, std::string& error, std::uint64_t maxBytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText(errno);
        return false;
    }
    out.clear();
    struct stat st;
    // A failed fstat or a size of zero only skips the early check and the reservation. The read
    // loop still enforces maxBytes.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
            error = "it is far larger than it can be";
            ::close(fd);
            return false;
        }
        out.reserve(static_cast<size_t>(st.st_size));
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errnoText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<size_t>(n) > maxBytes) { // it grows while we read
            error = "it is far larger than it can be";
            ::close(fd);
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

std::optional<bool> fileHolds(const std::string& path, std::string_view bytes, std::string& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText(errno);
        return std::nullopt;
    }
    char buf[65536];
    bool same = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errnoText(errno);
            ::close(fd);
            return std::nullopt;
        }
        const auto got = static_cast<std::size_t>(n);
        if (got == 0) {
            same = bytes.empty();
            break;
        }
        // Each chunk must match the front of the remaining bytes, which then drops it. For bytes
        // "abc" and a file "ab", "c" is left at end of file, so the result is false. A file longer
        // than the bytes fails at the chunk that overruns.
        if (got > bytes.size() || std::memcmp(buf, bytes.data(), got) != 0) {
            same = false;
            break;
        }
        bytes.remove_prefix(got);
    }
    ::close(fd);
    return same;
}

std::optional<FileStamp> replaceFileAtomically(const std::string& path, std::string_view bytes,
                                               std::string& error)
{
    // The single view is wrapped as a one-element span that lives only for the call.
    return replaceFileAtomically(path, std::span<const std::string_view>(&bytes, 1), error);
}

std::optional<FileStamp> replaceFileAtomically(const std::string& path,
                                               std::span<const std::string_view> pieces, std::string& error)
{
    struct stat old;
    bool exists = false;
    const std::optional<std::string> target = followLinks(path, old, exists, error);
    if (!target)
        return std::nullopt;
    // viaLink only shapes the error message for a link into a missing folder.
    const bool viaLink = *target != path;
    auto [folder, name] = splitPath(*target);
    // A bare name lives in the current folder, so both the temporary file and the rename work in
    // ".".
    const std::string dir = folder.empty() ? std::string(".") : folder;

    mode_t mode = 0;
    if (exists) {
        // A rename needs only the folder's permission; the file's own is what the user set.
        if (!S_ISREG(old.st_mode)) {
            error = S_ISDIR(old.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
            return std::nullopt;
        }
        // With no write bit for anyone the file is refused, even for root, whom faccessat would
        // let through.
        if ((old.st_mode & 0222) == 0) {
            error = "the file is read-only";
            return std::nullopt;
        }
        // AT_EACCESS checks the effective IDs, the same IDs used by the owner test below.
        if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) {
            error = errnoText(errno);
            return std::nullopt;
        }
        // Root is exempt because it can hand the file back to its owner with the fchown further
        // down.
        if (old.st_uid != ::geteuid() && ::geteuid() != 0) {
            error = "it belongs to another user, and a new copy would belong to you";
            return std::nullopt;
        }
        // The mask keeps the setuid, setgid and sticky bits along with the permissions.
        mode = old.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and restored. With a mask of
        // 022 a new file gets 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // The temporary file sits in the target's own folder, so the rename stays within one
    // filesystem. mkostemp creates it with mode 0600.
    std::string tmpl = dir + "/." + name + ".XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (viaLink && err == ENOENT)
            error = "it is a link to " + *target + ", in a folder that does not exist";
        else
            error = errnoText(err);
        return std::nullopt;
    }
    auto fail = [&](int err) {
        error = errnoText(err);
        ::close(fd);
        ::unlink(tmpl.c_str());
        return std::nullopt;
    };
    if (!writeAll(fd, pieces))
        return fail(errno);
    // chmod is skipped when 0600 is already wanted. For a new file a failed chmod is ignored and
    // the file keeps 0600.
    if (mode != 0600 && ::fchmod(fd, mode) != 0 && exists)
        return fail(errno);
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)!::fchown(fd, old.st_uid, old.st_gid); // the group is best effort
    // The data reaches the disk before the rename, so the target name never shows a file whose
    // contents are still unwritten.
    if (::fsync(fd) != 0)
        return fail(errno);
    // On failure, fail removes the temporary file and the old target stays untouched.
    if (::rename(tmpl.c_str(), target->c_str()) != 0)
        return fail(errno);
    // The stamp after the rename (which moves the change time), from the open file: no second
    // lookup of the path.
    struct stat now;
    // The stat is taken before the descriptor is closed.
    const bool stamped = ::fstat(fd, &now) == 0;
    // After a successful fsync a failing close loses nothing.
    ::close(fd);
    // Make the rename itself durable; failing here does not undo a completed rename.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    // The rename has already happened here, so nullopt does not mean the old file remains.
    if (!stamped) {
        error = errnoText(errno);
        return std::nullopt;
    }
    return stampOf(now);
}

std::optional<std::string> executableFolder(std::string& error)
{
    std::string exe(256, '\0');
    for (;;) {
        // The link is read with doubling room, as in followLinks, starting at 256 bytes.
        const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
        if (n < 0) {
            error = "the program's own folder cannot be found: " + errnoText(errno);
            return std::nullopt;
        }
        if (static_cast<std::size_t>(n) < exe.size()) {
            exe.resize(static_cast<std::size_t>(n));
            break;
        }
        exe.resize(exe.size() * 2);
    }
    const auto slash = exe.find_last_of('/');
    // Only an absolute path with a slash is accepted.
    if (exe.empty() || exe[0] != '/' || slash == std::string::npos) {
        error = "the program's own folder cannot be found";
        return std::nullopt;
    }
    // "/prog" gives "/" rather than an empty folder.
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::optional<std::string> findEntry(const std::string& folder,
                                     const std::function<bool(std::string_view)>& matches)
{
    // An empty folder means the current one. A folder that cannot be opened gives nullopt, the
    // same as no match.
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return std::nullopt;
    std::optional<std::string> found;
    // readdir also yields "." and "..", and the first match follows directory order, which is
    // unspecified.
    while (struct dirent* e = ::readdir(d)) {
        if (matches(e->d_name)) {
            found = std::string(e->d_name);
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string toNativeSeparators(std::string path)
{
    // Every backslash is converted, even though on POSIX it is a legal byte in a name.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::pair<std::string, std::string> splitPath(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    // "/a" gives {"/", "a"}, "a/b/c" gives {"a/b", "c"}, and "a" gives {"", "a"}.
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // A trailing slash is not doubled: "/" and "a" give "/a".
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

} // namespace brindle::fileio
