// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Large files (maps of hundreds of MB): positional reads, a new file built beside its
// destination that replaces it only when complete, and a durable copy. Paths and errors follow
// fileio.h; the messages here name the file concerned.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "fileio.h"

namespace brindle::fileio {

// Bytes done and the total so far; returning false asks the operation to stop.
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// The size of one step of a streamed copy.
inline constexpr std::size_t kChunkSize = std::size_t{1} << 20;

enum class Outcome
{
    Done,
    Cancelled,
    Failed
};

struct Result
{
    Outcome outcome = Outcome::Done;
    Error error; // why, when Failed
    bool ok() const { return outcome == Outcome::Done; }
};

// A regular file opened for reading. Move-only; closes itself.
class InputFile
{
public:
    InputFile() = default;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Refuses anything but a regular file (a folder, a device).
    bool open(const std::string& path, Error& error);
    void close();
    bool isOpen() const { return handle_ >= 0; }
    const std::string& path() const { return path_; }
    // The size when opened.
    std::uint64_t size() const { return size_; }

    // Reads up to `count` bytes at `offset`; fewer only where the file ends. Returns the number
    // read, or nothing with `error` set.
    std::optional<std::size_t> readAt(std::uint64_t offset, void* buffer, std::size_t count,
                                      Error& error) const;
    // Hints that the file will be read from start to end once.
    void adviseSequential() const;

private:
    friend class WorkFile;
    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
    std::string path_;
};

// A new file built in a work file in its destination's folder. The destination changes only in
// commit(), by one rename, after the data is on disk; a work file that is not committed is
// removed (also by the destructor), so a failure or a cancel leaves the destination as it was.
// Where the system allows, the work file has no name until commit(), so that a killed process
// leaves nothing behind; otherwise it has a short hidden name (whatever the length of the
// destination's) that the next work file made in that folder removes once its maker is gone.
class WorkFile
{
public:
    WorkFile() = default;
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // Creates the work file. It gets the permissions of `permissionsFrom` when given, else those
    // (and the owner) of the file it is to replace, else the defaults for a new file. An
    // existing destination that is not a regular file, is read-only, that the user may not
    // write, or that belongs to another user (the new file would change owner) is refused.
    bool create(const std::string& destination, Error& error, const InputFile* permissionsFrom = nullptr);
    bool isOpen() const { return handle_ >= 0; }
    const std::string& destination() const { return destination_; }

    // Makes the work file share the contents of `source` by a copy-on-write clone, where the
    // file system offers one (same file system only). False when it does not; nothing changed.
    bool cloneFrom(const InputFile& source);
    // Copies `source` into the work file from its start in kChunkSize steps; `copied` is called
    // after each step with the bytes copied so far and may return false to cancel.
    Result copyFrom(const InputFile& source, const std::function<bool(std::uint64_t copied)>& copied = {});

    bool writeAt(std::uint64_t offset, const void* data, std::size_t count, Error& error);
    // Writes at the end of what was written or copied so far.
    bool append(const void* data, std::size_t count, Error& error);
    // The size of the work file: the furthest byte written or copied.
    std::uint64_t size() const { return size_; }

    // Flushes the work file to disk and renames it over the destination. With `keepOldAs`, the
    // destination's previous file becomes that file (by a hard link and a rename, or a rename
    // where the file system has no hard links), which must be on the same file system: the old
    // file's data is kept without copying it. On failure the destination is as it was and the
    // work file is removed.
    bool commit(Error& error, const std::string& keepOldAs = {});
    // Removes the temporary file; the destination is not touched.
    void discard();

private:
    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
    std::string destination_;
    std::string tempPath_; // empty while the work file has no name
};

// Removes the work files that killed processes left in `folder` (see WorkFile); a work file
// whose maker still runs stays. Done once per folder and process by WorkFile::create.
void removeStaleWorkFiles(const std::string& folder);

// Copies `source` to `destination` so that a crash, a failure or a cancel at any moment leaves
// either the old destination or the whole copy: a temporary file beside the destination,
// filled in kChunkSize steps (or cloned copy-on-write where the file system offers it),
// flushed to disk and renamed over the destination only when complete. The copy gets the
// source's permissions. Refuses to start when the destination's file system lacks the space.
Result durableCopy(const std::string& source, const std::string& destination, const Progress& progress = {});

// Whether two paths lie on the same file system; a path that does not exist yet is judged by
// its folder. Nothing, with `error` set, when neither the path nor its folder exists.
std::optional<bool> sameFileSystem(const std::string& a, const std::string& b, Error& error);

// Bytes free for this user on the file system that holds `path` (or its folder).
std::optional<std::uint64_t> freeSpace(const std::string& path, Error& error);

// The absolute path with symbolic links resolved, for an existing file.
std::optional<std::string> resolvePath(const std::string& path, Error& error);

} // namespace brindle::fileio
