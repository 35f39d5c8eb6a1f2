#include "fileio.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle::fileio {

namespace {

std::string errnoText(int err)
{
    return std::strerror(err);
}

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

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

StatResult statFile(const std::string& path)
{
    StatResult r;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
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

bool readWholeFile(const std::string& path, std::string& out, std::string& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText(errno);
        return false;
    }
    out.clear();
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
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
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

std::optional<FileStamp> replaceFileAtomically(const std::string& path, std::string_view bytes,
                                               std::string& error)
{
    auto [folder, name] = splitPath(path);
    std::string dir = folder.empty() ? std::string(".") : folder;
    std::string tmpl = dir + "/." + name + ".XXXXXX";

    mode_t mode = 0;
    bool keepMode = false;
    struct stat old;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        keepMode = true;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errnoText(errno);
        return std::nullopt;
    }
    auto fail = [&](int err) {
        error = errnoText(err);
        ::close(fd);
        ::unlink(tmpl.c_str());
        return std::nullopt;
    };
    if (!writeAll(fd, bytes))
        return fail(errno);
    if (::fchmod(fd, mode) != 0 && keepMode)
        return fail(errno);
    if (keepMode && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)!::fchown(fd, old.st_uid, old.st_gid); // best effort: only root may give files away
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        error = errnoText(errno);
        ::unlink(tmpl.c_str());
        return std::nullopt;
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        error = errnoText(errno);
        ::unlink(tmpl.c_str());
        return std::nullopt;
    }
    // Make the rename itself durable; failing here does not undo a completed rename.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    StatResult st = statFile(path);
    if (st.status != StatStatus::Regular) {
        error = st.error.empty() ? "the file vanished after it was written" : st.error;
        return std::nullopt;
    }
    return st.stamp;
}

std::optional<std::string> findEntry(const std::string& folder,
                                     const std::function<bool(std::string_view)>& matches)
{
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
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

} // namespace brindle::fileio
