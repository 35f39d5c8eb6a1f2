#pragma once
// Qt-free file services for the settings store: one implementation per operating
// system, chosen by CMake. Paths are UTF-8 in the platform's native form.

#include <cstdint>
#include <functional>
#include <optional>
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

// Reads the whole file; on failure returns false with a reason in `error`.
bool readWholeFile(const std::string& path, std::string& out, std::string& error);

// Replaces `path` with `bytes` so that a crash at any moment leaves either the old or the
// new file: a temporary file in the same folder, flushed to disk, renamed over the target.
// Keeps an existing file's permissions. Returns the new file's stamp.
std::optional<FileStamp> replaceFileAtomically(const std::string& path, std::string_view bytes,
                                               std::string& error);

// The first entry of `folder` whose name `matches` accepts.
std::optional<std::string> findEntry(const std::string& folder,
                                     const std::function<bool(std::string_view)>& matches);

// Converts a path written with "\" separators to the native form.
std::string toNativeSeparators(std::string path);

// Splits a native path into folder and file name (folder empty when there is none), and back.
std::pair<std::string, std::string> splitPath(const std::string& path);
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace brindle::fileio
