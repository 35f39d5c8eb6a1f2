// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Durable files without Qt, for the settings store, the PPF engine and the windows' file work.
// One implementation per operating system, chosen by CMake (fileio_<os>.cpp, bigfile_<os>.cpp);
// nothing here names a system type.
//
// Paths: UTF-8 strings in the platform's native form. On POSIX a path is passed to the system
// byte for byte, so a name that is not UTF-8 still works; elsewhere it is converted.
//
// Errors: every call that can fail fills an `Error` with a reason in plain words ("permission
// denied", "the disk is full") that a message to the user can quote. A call that only concerns
// the file its caller named leaves naming it to the caller; one that touches other files too
// (a work file, a folder, a kept copy) names the file concerned.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace brindle::fileio {

struct Error
{
    std::string reason; // empty while nothing went wrong
};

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
    Error error; // why, when status is NotAFile or Error
};

StatResult statFile(const std::string& path);

// Reads the whole file; on failure returns false with a reason in `error`. A file longer than
// `maxBytes` is not read at all (it may have grown since it was looked at).
bool readWholeFile(const std::string& path, std::string& out, Error& error,
                   std::uint64_t maxBytes = UINT64_MAX);

// Whether the file holds exactly `bytes`, compared piece by piece without reading all of it
// into memory first; nullopt (with `error`) when it cannot be read.
std::optional<bool> fileHolds(const std::string& path, std::string_view bytes, Error& error);

// Replaces `path` with the concatenated `pieces` so that a crash at any moment leaves either the
// old or the new file: a work file in the same folder, flushed to disk, renamed over the
// target, the folder flushed (see WorkFile in bigfile.h, which does the work). A link is
// followed: the file it ends at is replaced in its own folder and the link stays (a dangling
// link gets its target created, as opening it would). An existing file keeps its permissions;
// a file that is read-only, that the user may not write, or that belongs to another user (the
// new file would change owner) is not replaced. Returns the new file's stamp.
std::optional<FileStamp> replaceFileAtomically(const std::string& path,
                                               std::span<const std::string_view> pieces, Error& error);
std::optional<FileStamp> replaceFileAtomically(const std::string& path, std::string_view bytes, Error& error);

// Whether a new file made by this user may take the place of `path`, by the rule that
// replaceFileAtomically and WorkFile::create apply: not when it is not a regular file, is
// read-only, the user may not write it, or it belongs to another user. True for a path that
// does not exist yet.
bool mayReplace(const std::string& path, Error& error);

// Makes the renames and new names in `folder` durable. The data of the files was flushed before;
// a failure here undoes nothing, so it is not reported.
void syncFolder(const std::string& folder);

// Holds off every other process (and every other holder in this one) that asks for an update
// lock on the same file, from construction until destruction, so that a read, change and
// rewrite of the file is not interleaved with another. Advisory: it binds only those who ask.
// A crashed holder releases it. Move-only.
class UpdateLock
{
public:
    UpdateLock() = default;
    ~UpdateLock();
    UpdateLock(UpdateLock&& other) noexcept;
    UpdateLock& operator=(UpdateLock&& other) noexcept;
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

    // Takes the lock on `path` (which need not exist yet; its folder must). With `waitMs` < 0 it
    // waits in line for as long as the holder keeps it (holders keep it for one rewrite); else
    // it gives up after that many milliseconds. False with `error` when it gave up or `path`'s
    // folder cannot be opened; true without holding anything where the file system has no locks.
    bool acquire(const std::string& path, Error& error, int waitMs = -1);
    void release();
    bool held() const { return handle_ >= 0; }

private:
    std::intptr_t handle_ = -1;
};

// The folder of the running executable, never the current folder; nullopt with a reason when
// it cannot be found.
std::optional<std::string> executableFolder(Error& error);

// The first entry of `folder` whose name `matches` accepts.
std::optional<std::string> findEntry(const std::string& folder,
                                     const std::function<bool(std::string_view)>& matches);

// Converts a path written with "\" separators to the native form.
std::string toNativeSeparators(std::string path);

// Splits a native path into folder and file name (folder empty when there is none), and back.
std::pair<std::string, std::string> splitPath(const std::string& path);
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace brindle::fileio
