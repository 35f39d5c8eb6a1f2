#pragma once
// Qt-free file services for the settings store: one implementation per operating
// system, chosen by CMake. Paths are byte strings in the platform's native form; on POSIX any
// byte but NUL may be part of a name, so nothing here assumes UTF-8. Reasons given in `error`
// are plain words ("permission denied", "it is not a regular file").

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brindle::fileio {

// What identifies one version of a file: a change by any program alters at least one field.
struct FileStamp
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; // since 1970-01-01 UTC
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

enum class StatStatus
{
    Regular,
    Missing,
    NotAFile,
    Error
};

struct StatResult
{
    StatStatus status = StatStatus::Missing;
    FileStamp stamp;
    std::string error; // why, when status is NotAFile or Error
};

StatResult statFile(const std::string& path);

// Reads the whole file; on failure returns false with a reason in `error`. A file longer than
// `maxBytes` is not read at all (it may have grown since it was looked at).
bool readWholeFile(const std::string& path, std::string& out, std::string& error,
                   std::uint64_t maxBytes = UINT64_MAX);

// Whether the file holds exactly `bytes`, compared piece by piece without reading all of it
// into memory first; nullopt (with `error`) when it cannot be read.
std::optional<bool> fileHolds(const std::string& path, std::string_view bytes, std::string& error);

// Replaces `path` with the concatenated `pieces` so that a crash at any moment leaves either the
// old or the new file: a temporary file in the same folder, flushed to disk, renamed over the
// target, the folder flushed. A link is followed: the file it ends at is replaced in its own
// folder and the link stays (a dangling link gets its target created, as opening it would).
// An existing file keeps its permissions; a file that is read-only, that the user may not
// write, or that belongs to another user (the new file would change owner) is not replaced.
// Returns the new file's stamp.
std::optional<FileStamp> replaceFileAtomically(const std::string& path,
                                               std::span<const std::string_view> pieces, std::string& error);
std::optional<FileStamp> replaceFileAtomically(const std::string& path, std::string_view bytes,
                                               std::string& error);

// The folder of the running executable, as the raw bytes the system gives (from
// /proc/self/exe), never the current folder; nullopt with a reason when it cannot be found.
std::optional<std::string> executableFolder(std::string& error);

// A reason in plain words for an errno value.
std::string plainReason(int err);

// The first entry of `folder` whose name `matches` accepts.
std::optional<std::string> findEntry(const std::string& folder,
                                     const std::function<bool(std::string_view)>& matches);

// Converts a path written with "\" separators to the native form.
std::string toNativeSeparators(std::string path);

// Splits a native path into folder and file name (folder empty when there is none), and back.
std::pair<std::string, std::string> splitPath(const std::string& path);
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace brindle::fileio
