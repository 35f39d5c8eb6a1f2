// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio.h"

#include "bigfile.h"
#include "posixerror.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle::fileio {

using posix::plainReason;

namespace {

std::string errnoText(int err)
{
    return plainReason(err);
}

// Each time becomes nanoseconds since the epoch as seconds times 1000000000 plus the nanosecond
// part, so 2 s and 5 ns give 2000000005; a signed 64-bit count spans about 292 years either side.
FileStamp stampOf(const struct stat& st)
{
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// Follows links from `path` to the name they end at, which need not exist (`exists` says).
// `st` describes that final file when it exists.
std::optional<std::string> followLinks(const std::string& path, struct stat& st, bool& exists, Error& error)
{
    std::string p = path;
    // Each hop uses lstat so that a link is seen as a link rather than followed; ENOENT ends the
    // walk with exists false, which lets a dangling link hand back the name it points at so the
    // caller can create that file.
    for (int hops = 0;; ++hops) {
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                exists = false;
                return p;
            }
            error.reason = errnoText(errno);
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return p;
        }
        if (hops == 40) {
            error.reason = "it is a link that leads in a circle";
            return std::nullopt;
        }
        // The buffer is one byte longer than the length lstat reports (255 when it reports 0),
        // because readlink neither terminates the text nor signals truncation: only a result
        // shorter than the buffer is known to be complete.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
            if (n < 0) {
                error.reason = errnoText(errno);
                return std::nullopt;
            }
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2); // the link changed under us: try with more room
        }
        const auto slash = p.find_last_of('/');
        // A relative target is read against the folder of the link, not the current folder: p
        // "/a/b/link" with target "../c" becomes "/a/b/../c"; a p with no slash keeps the target
        // as it stands.
        p = target.starts_with('/') || slash == std::string::npos ? target : p.substr(0, slash + 1) + target;
    }
}

} // namespace

std::string posix::plainReason(int err)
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
    // Codes not listed fall back to strerror with the first letter lowered (ASCII uppercase plus
    // 32), so "Broken pipe" becomes "broken pipe"; a text whose first two letters are both
    // capitals keeps its case.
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
        // ENOTDIR also counts as missing, since a file cannot exist under a path part that is not
        // a folder; stat follows links, so a dangling link is Missing too.
        if (errno == ENOENT || errno == ENOTDIR) {
            r.status = StatStatus::Missing;
        } else {
            r.status = StatStatus::Error;
            r.error.reason = errnoText(errno);
        }
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.status = StatStatus::NotAFile;
        r.error.reason = S_ISDIR(st.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
        return r;
    }
    r.status = StatStatus::Regular;
    r.stamp = stampOf(st);
    return r;
}

bool readWholeFile(const std::string& path, std::string& out, Error& error, std::uint64_t maxBytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error.reason = errnoText(errno);
        return false;
    }
    out.clear();
    struct stat st;
    // The size from fstat only serves to reject early and to reserve room; when fstat fails or
    // reports 0 (as some special files do) the loop still reads to the end.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
            error.reason = "it is far larger than it can be";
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
            error.reason = errnoText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        // The limit is checked again while reading because the file may grow after fstat; on this
        // or any read failure `out` keeps the part already read.
        if (out.size() + static_cast<size_t>(n) > maxBytes) { // it grows while we read
            error.reason = "it is far larger than it can be";
            ::close(fd);
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// The file is read in chunks, and each chunk is matched against the front of what is still
// expected, which is then dropped: for "abc" against a file holding "ab", the two bytes match, "c"
// remains at end of file, and the result is false.
std::optional<bool> fileHolds(const std::string& path, std::string_view bytes, Error& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error.reason = errnoText(errno);
        return std::nullopt;
    }
    char buf[65536];
    bool same = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error.reason = errnoText(errno);
            ::close(fd);
            return std::nullopt;
        }
        const auto got = static_cast<std::size_t>(n);
        if (got == 0) {
            same = bytes.empty();
            break;
        }
        // A chunk longer than what remains means the file is longer than `bytes`; the length test
        // also keeps memcmp within `bytes`.
        if (got > bytes.size() || std::memcmp(buf, bytes.data(), got) != 0) {
            same = false;
            break;
        }
        bytes.remove_prefix(got);
    }
    ::close(fd);
    return same;
}

std::optional<FileStamp> replaceFileAtomically(const std::string& path,
                                               std::span<const std::string_view> pieces, Error& error)
{
    struct stat old;
    bool exists = false;
    const std::optional<std::string> target = followLinks(path, old, exists, error);
    if (!target)
        return std::nullopt;
    if (exists) {
        // Said here in the words the caller expects; the work file checks the same again.
        if (std::string why = posix::replaceRefusal(*target, old); !why.empty()) {
            error.reason = std::move(why);
            return std::nullopt;
        }
    } else if (*target != path) {
        const auto folder = splitPath(*target).first;
        struct stat dir;
        // Only a missing folder gets this message; any other stat failure is left for work.create
        // to report.
        if (!folder.empty() && ::stat(folder.c_str(), &dir) != 0 && errno == ENOENT) {
            error.reason = "it is a link to " + *target + ", in a folder that does not exist";
            return std::nullopt;
        }
    }

    WorkFile work;
    if (!work.create(*target, error))
        return std::nullopt;
    std::uint64_t offset = 0;
    // Pieces are written back to back at a running offset into the single work file, so nothing
    // replaces the target until commit.
    for (std::string_view piece : pieces) {
        if (!work.writeAt(offset, piece.data(), piece.size(), error))
            return std::nullopt;
        offset += piece.size();
    }
    if (!work.commit(error))
        return std::nullopt;
    // The stamp after the rename (which moves the change time).
    struct stat now;
    if (::stat(target->c_str(), &now) != 0) {
        error.reason = errnoText(errno);
        return std::nullopt;
    }
    return stampOf(now);
}

bool mayReplace(const std::string& path, Error& error)
{
    struct stat st;
    // stat follows links, so the rule is applied to the file a link ends at; only ENOENT counts as
    // free to create.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        error.reason = errnoText(errno);
        return false;
    }
    error.reason = posix::replaceRefusal(path, st);
    return error.reason.empty();
}

void syncFolder(const std::string& folder)
{
    // An empty folder means the current one, the form splitPath gives for a bare file name.
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// ---- UpdateLock: a lock on the folder that holds the file. A lock on the file itself would be
// lost with the file when a rewrite renames a new one over it.

bool UpdateLock::acquire(const std::string& path, Error& error, int waitMs)
{
    // Releasing first keeps a second acquire from leaking the descriptor it already holds.
    release();
    const std::string folder = splitPath(path).first;
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error.reason = errnoText(errno);
        return false;
    }
    // Waiting in flock() queues this process behind the holder, so that a process that writes
    // again and again cannot keep another out for good; a bounded wait can only poll.
    long waited = 0, step = 1;
    for (;;) {
        if (::flock(fd, waitMs < 0 ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) {
            handle_ = fd;
            return true;
        }
        const int err = errno;
        if (err == EINTR)
            continue;
        // Returning true here leaves handle_ at -1, so held() reports false while the caller
        // proceeds.
        if (err != EWOULDBLOCK) {
            // No locks on this file system (some network shares): go on without one.
            ::close(fd);
            return true;
        }
        if (waited >= waitMs) {
            ::close(fd);
            error.reason = "another program kept it locked for too long";
            return false;
        }
        ::usleep(static_cast<useconds_t>(step * 1000));
        waited += step;
        step = std::min(step * 2, 50L);
    }
}

void UpdateLock::release()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_)); // closing the last descriptor releases the lock
    handle_ = -1;
}

std::optional<std::string> executableFolder(Error& error)
{
    std::string exe(256, '\0');
    // The buffer doubles whenever readlink fills it completely, since a full buffer may hold a
    // cut-off path.
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
        if (n < 0) {
            error.reason = "the program's own folder cannot be found: " + errnoText(errno);
            return std::nullopt;
        }
        if (static_cast<std::size_t>(n) < exe.size()) {
            exe.resize(static_cast<std::size_t>(n));
            break;
        }
        exe.resize(exe.size() * 2);
    }
    const auto slash = exe.find_last_of('/');
    // Anything but an absolute path is refused, so a relative or empty result never stands for the
    // current folder.
    if (exe.empty() || exe[0] != '/' || slash == std::string::npos) {
        error.reason = "the program's own folder cannot be found";
        return std::nullopt;
    }
    // An executable directly in "/" gives "/" rather than an empty folder.
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::optional<std::string> findEntry(const std::string& folder,
                                     const std::function<bool(std::string_view)>& matches)
{
    // Entries come in readdir order, including "." and "..", so `matches` must reject those
    // itself; a folder that cannot be opened gives nullopt just as no match does.
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return std::nullopt;
    std::optional<std::string> found;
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
    // Every backslash is turned into a slash, including one that is a literal character of a POSIX
    // file name.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::pair<std::string, std::string> splitPath(const std::string& path)
{
    // "/a" splits into "/" and "a", "a/b/" into "a/b" and an empty name, and "name" into an empty
    // folder and "name".
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // A folder already ending in "/" gets no second one, so "/" and "x" join to "/x".
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

} // namespace brindle::fileio
