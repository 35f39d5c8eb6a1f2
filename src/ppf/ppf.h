// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PPF patches without Qt: apply PPF 1.0, 2.0 and 3.0, undo PPF 3.0 patches that carry undo
// data, make PPF 3.0 patches (with undo data and the validation block), read a patch's
// description and FILE_ID.DIZ text.
//
// Every check is made before anything is written. A map is never patched in place: the result
// is built beside it, flushed and renamed over it, so a failure or a cancel leaves the map as
// it was. Memory stays bounded whatever the sizes: the files are streamed.
//
// The functions block; run them on a worker thread and cancel through the progress callback.

#include <cstdint>
#include <optional>
#include <string>

#include "bigfile.h"

namespace brindle::ppf {

// Bytes done and the total; returning false cancels (see fileio/bigfile.h).
using Progress = fileio::Progress;

enum class Version
{
    Ppf1 = 1,
    Ppf2 = 2,
    Ppf3 = 3
};

enum class Status
{
    Done,        // patched, undone or made
    NothingToDo, // the map already holds the bytes, or the two files are the same: nothing written
    Refused,     // the patch is damaged or does not fit the map: nothing written
    Cancelled,   // stopped on request: nothing changed
    Failed       // a file could not be read or written: nothing changed
};

// The most FILE_ID.DIZ text a patch holds.
inline constexpr std::size_t kMaxFileIdDiz = 3072;
// The most description a patch holds.
inline constexpr std::size_t kMaxDescription = 50;

struct PatchInfo
{
    Version version = Version::Ppf3;
    std::string description;                // blanks and NULs at its end removed
    bool hasValidation = false;             // carries the 1024-byte validation block
    int imageType = 0;                      // where that block is taken from: 0 at 0x9320, 1 at 0x80A0
    bool hasUndo = false;                   // PPF 3.0 with the old bytes of every record
    std::optional<std::uint64_t> inputSize; // PPF 2.0: the size of the file it fits
    std::optional<std::string> fileIdDiz;   // the FILE_ID.DIZ text, when there is one
    std::uint64_t records = 0;              // counted by info()
};

// What happened, for the caller to put into words: the library builds no sentences. The fields
// a code fills are listed beside it; `patch` holds what the patch's header says once it could
// be read.
enum class Code
{
    // Done
    Applied,   // file: the map; records
    Undone,    // file: the map; records
    Made,      // file: the patch; records; found: bytes added past the unmodded file's end
    Described, // records (info)
               // NothingToDo
    NoChanges,      // the patch holds no records
    AlreadyApplied, // the map holds every byte of the patch
    AlreadyUndone,  // the map holds the bytes from before the patch
    SameFiles,      // make: the two files are the same
               // Cancelled
    Cancelled,
    // Refused: a damaged patch. file: the patch
    NotAPatch,         // it does not begin with PPF10, PPF20 or PPF30
    HeaderCutShort,    // found: bytes there; expected: bytes the header needs
    BlockCutShort,     // the validation block: found, expected as above
    EncodingMismatch,  // patch.version as it begins; found: its encoding byte
    FlagsDamaged,      // found: the validation flag; found2: the undo flag (each must be 0 or 1)
    UnknownImageType,  // found: the image type of its validation block
    DizLengthWidth,    // found: the width of its FILE_ID.DIZ length field; expected: the version's
    DizLengthMismatch, // found: the FILE_ID.DIZ length, which does not lead back to the area's start
    DizUnclosed,       // record, at: a FILE_ID.DIZ area begins there without a sound end
    RecordCutShort,    // record, at; found: bytes left; expected: bytes the record needs (0: its head)
                    // Refused: the patch does not fit the map, or the map may not be changed
    NoUndoData,       // undo of a patch without undo data (patch.version, patch.hasUndo)
    MapNotChangeable, // file: the map; reason
    SizeMismatch,     // PPF 2.0: file: the map; expected: the size the patch was made for; found: the map's
    SafetyCopyIsMap,  // file: the safety copy's path
    RecordPastEnd,    // record; at: where it writes; found: the map's size up to it
    ValidationFailed, // at: where the 1024 bytes lie (for an undo: as they would be after it)
                      // Refused: make
    DescriptionTooLong, // found: its length; expected: kMaxDescription
    FileIdDizTooLong,   // found: its length; expected: kMaxFileIdDiz
    BadImageType,       // found: the image type asked for
    ModdedShorter,      // found: the modded file's size; expected: the unmodded file's
    PatchOverInput,     // file: the input the patch would be written over
                    // Failed: nothing changed
    FileError,        // reason: the file services' words (they name the file where it is not obvious)
    PatchEndedEarly,  // file: the patch, shorter than when it was opened
    PatchChanged,     // the patch changed while it was applied
    MapChangedSize,   // file: the map, whose size changed while it was copied
    FilesChangedSize, // make: the files changed their size while they were read
    NoSpace,          // file: the map; expected: bytes needed beside it; found: bytes free
    SafetyCopyFailed  // reason
};

struct Report
{
    Status status = Status::Done;
    Code code = Code::Described;
    std::string file;           // the file concerned, as the caller named it
    std::string reason;         // the file services' words, where the code says so
    std::uint64_t record = 0;   // the record concerned, counted from 1
    std::uint64_t at = 0;       // a byte offset, in the patch for a record's damage, else in the map
    std::uint64_t found = 0;    // a number as it is
    std::uint64_t expected = 0; // a number as it should be
    std::uint64_t found2 = 0;   // a second number as it is
    PatchInfo patch;            // what the patch says, once its header could be read
    std::uint64_t records = 0;  // records applied, undone, written or counted
    bool ok() const { return status == Status::Done; }
};

// The code's name in the source ("RecordPastEnd"), for logs and tests; not a text for users.
const char* codeName(Code code);

struct ApplyOptions
{
    // Where the map as it was is kept; empty for nowhere. On the map's file system it costs
    // nothing (the old file itself becomes the copy), elsewhere one more copy of the map.
    std::string safetyCopy;
    Progress progress;
};

struct MakeOptions
{
    std::string description;              // at most kMaxDescription bytes
    std::optional<std::string> fileIdDiz; // at most kMaxFileIdDiz bytes
    bool undoData = true;
    bool validation = true;
    int imageType = 0; // 0 or 1
    Progress progress;
    // Where a file already at the patch's path is kept when the new patch takes its place, on the
    // same file system (a second name, no copy); empty to let it go. Untouched when nothing is made.
    std::string keepOldAs;
};

// Reads the patch's header and FILE_ID.DIZ and counts its records. Done, or Refused with the
// reason when the patch is damaged.
Report info(const std::string& patchPath);

// Applies the patch to the map.
Report apply(const std::string& mapPath, const std::string& patchPath, const ApplyOptions& options = {});

// Puts back the old bytes a PPF 3.0 patch with undo data carries.
Report undo(const std::string& mapPath, const std::string& patchPath, const ApplyOptions& options = {});

// Writes a PPF 3.0 patch that turns the unmodded file into the modded one. The patch file is
// replaced only when complete. A modded file longer than the unmodded one gives records past
// the old end; a shorter one is refused: PPF 3.0 cannot shorten a file.
Report make(const std::string& unmoddedPath, const std::string& moddedPath, const std::string& patchPath,
            const MakeOptions& options = {});

} // namespace brindle::ppf
