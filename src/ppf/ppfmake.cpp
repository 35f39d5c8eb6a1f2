// SPDX-License-Identifier: GPL-3.0-or-later
// Making PPF 3.0 patches: both files are read once, side by side, in bounded memory.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ppf.h"
#include "ppfformat.h"

namespace brindle::ppf {

namespace {

using namespace detail;

// The record length goes into a single byte (see emit), so a longer run of changes is split; 600
// changed bytes in a row become records of 255, 255 and 90.
constexpr unsigned kMaxRecord = 255;

Report finish(Report r, Status status, Code code)
{
    r.status = status;
    r.code = code;
    return r;
}

Report refuse(Report r, Code code, std::uint64_t found, std::uint64_t expected = 0)
{
    r.found = found;
    r.expected = expected;
    return finish(std::move(r), Status::Refused, code);
}

// A file that could not be read or written, in the file services' words.
Report failed(Report r, const fileio::Error& error)
{
    r.reason = error.reason;
    return finish(std::move(r), Status::Failed, Code::FileError);
}

// Collects the patch's bytes and hands them to the work file in large writes.
class PatchWriter
{
public:
    explicit PatchWriter(fileio::WorkFile& work) : work_(work) { buffer_.reserve(kLimit + 1024); }

    void put(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        buffer_.insert(buffer_.end(), p, p + n);
    }
    // Below kLimit (1 MiB) this returns true without writing; at or past it the whole buffer goes
    // out in one append.
    bool maybeFlush(fileio::Error& error) { return buffer_.size() < kLimit || flush(error); }
    bool flush(fileio::Error& error)
    {
        // The buffer is cleared even when the append fails, and an empty buffer makes no call to
        // the work file.
        bool ok = buffer_.empty() || work_.append(buffer_.data(), buffer_.size(), error);
        buffer_.clear();
        return ok;
    }

private:
    static constexpr std::size_t kLimit = std::size_t{1} << 20;
    fileio::WorkFile& work_;
    std::vector<unsigned char> buffer_;
};

// Writes the value low byte first; for example v = 0x1234 with bytes = 2 writes 34 12. Callers
// pass 8 for offsets and 2 for the FILE_ID.DIZ length.
void putLE(PatchWriter& out, std::uint64_t v, int bytes)
{
    unsigned char b[8];
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
    out.put(b, static_cast<std::size_t>(bytes));
}

// One run of changed bytes, at most kMaxRecord long.
struct Pending
{
    std::uint64_t offset = 0;
    unsigned length = 0;
    unsigned char data[kMaxRecord];
    unsigned char old[kMaxRecord];
};

} // namespace

// Everything checkable without touching the disk is refused first. The image type must be 0 or 1
// because it goes into a single flag byte. Refusals record the number found and, where there is
// one, the limit.
Report make(const std::string& unmoddedPath, const std::string& moddedPath, const std::string& patchPath,
            const MakeOptions& options)
{
    Report r;
    if (options.description.size() > kMaxDescription)
        return refuse(r, Code::DescriptionTooLong, options.description.size(), kMaxDescription);
    if (options.fileIdDiz && options.fileIdDiz->size() > kMaxFileIdDiz)
        return refuse(r, Code::FileIdDizTooLong, options.fileIdDiz->size(), kMaxFileIdDiz);
    if (options.imageType != 0 && options.imageType != 1)
        return refuse(r, Code::BadImageType, static_cast<std::uint64_t>(options.imageType));

    fileio::Error error;
    fileio::InputFile unmodded, modded;
    if (!unmodded.open(unmoddedPath, error) || !modded.open(moddedPath, error))
        return failed(r, error);
    const std::uint64_t oldSize = unmodded.size();
    const std::uint64_t newSize = modded.size();
    // Records only overwrite or extend bytes, so a modded file shorter than the unmodded one is
    // refused; found is the new size and expected the old.
    if (newSize < oldSize)
        return refuse(r, Code::ModdedShorter, newSize, oldSize);
    fileio::Error ignored;
    auto target = fileio::resolvePath(patchPath, ignored);
    // Resolution failures are ignored: an input counts as the patch target only when both paths
    // resolve and match. The refusal names the clashing input in r.file.
    for (const auto* input : {&unmodded, &modded}) {
        auto in = fileio::resolvePath(input->path(), ignored);
        if (target && in && *target == *in) {
            r.file = input->path();
            return finish(r, Status::Refused, Code::PatchOverInput);
        }
    }

    fileio::WorkFile work;
    if (!work.create(patchPath, error))
        return failed(r, error);
    PatchWriter out(work);

    // Header: magic, encoding, description padded with blanks, image type, flags.
    out.put("PPF30", 5);
    out.put("\x02", 1);
    std::string description = options.description;
    description.resize(kMaxDescription, ' ');
    out.put(description.data(), description.size());
    const unsigned char flags[4] = {static_cast<unsigned char>(options.imageType),
                                    static_cast<unsigned char>(options.validation ? 1 : 0),
                                    static_cast<unsigned char>(options.undoData ? 1 : 0), 0};
    out.put(flags, sizeof flags);
    if (options.validation) {
        // Taken from the unmodded file; where it is shorter, the missing bytes count as zeros,
        // as they do when a patch is checked.
        std::array<unsigned char, kBlockSize> block{};
        if (!unmodded.readAt(blockOffsetFor(options.imageType), block.data(), block.size(), error))
            return failed(r, error);
        out.put(block.data(), block.size());
    }

    const fileio::Progress& progress = options.progress;
    // Progress counts bytes read from both files. After each chunk it reports min(pos, oldSize) +
    // pos; with oldSize 100, newSize 150 and pos 120 that is 100 + 120 = 220 of 250.
    const std::uint64_t total = oldSize + newSize;
    if (progress && !progress(0, total))
        return finish(r, Status::Cancelled, Code::Cancelled);

    auto pending = std::make_unique<Pending>();
    std::uint64_t records = 0;
    // Each record is an 8-byte offset, a 1-byte length, the new bytes, then the old bytes when
    // undo data is asked for. Resetting the length lets the scan start a new run.
    auto emit = [&] {
        putLE(out, pending->offset, 8);
        const unsigned char length = static_cast<unsigned char>(pending->length);
        out.put(&length, 1);
        out.put(pending->data, pending->length);
        if (options.undoData)
            out.put(pending->old, pending->length);
        pending->length = 0;
        ++records;
    };

    const std::size_t chunk = fileio::kChunkSize;
    std::unique_ptr<unsigned char[]> a(new unsigned char[chunk]);
    std::unique_ptr<unsigned char[]> b(new unsigned char[chunk]);
    unmodded.adviseSequential();
    modded.adviseSequential();
    for (std::uint64_t pos = 0; pos < newSize;) {
        // n bytes come from the modded file and na from the unmodded one, 0 once pos is past its
        // end. With oldSize 100, newSize 150 and a chunk of at least 150, n = 150 and na = 100.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, newSize - pos));
        const std::size_t na =
            pos < oldSize ? static_cast<std::size_t>(std::min<std::uint64_t>(n, oldSize - pos)) : 0;
        auto gotB = modded.readAt(pos, b.get(), n, error);
        if (!gotB)
            return failed(r, error);
        auto gotA = unmodded.readAt(pos, a.get(), na, error);
        if (!gotA)
            return failed(r, error);
        // A short read means a file shrank after its size was taken at open.
        if (*gotA != na || *gotB != n)
            return finish(r, Status::Failed, Code::FilesChangedSize);
        std::size_t i = 0;
        while (i < n) {
            if (pending->length == 0) {
                // Skip what is the same, a word at a time.
                while (i + 8 <= na && std::memcmp(a.get() + i, b.get() + i, 8) == 0)
                    i += 8;
                while (i < na && a[i] == b[i])
                    ++i;
                // Reached only when the rest of the chunk matched, leaving nothing pending.
                if (i == n)
                    break;
                pending->offset = pos + i;
            }
            // Past the unmodded file's end every byte is new; its old bytes count as zeros.
            while (i < n && pending->length < kMaxRecord && (i >= na || a[i] != b[i])) {
                pending->data[pending->length] = b[i];
                pending->old[pending->length] = i < na ? a[i] : 0;
                ++pending->length;
                ++i;
            }
            // A run is emitted when it is full or an equal byte ends it. A run that reaches the
            // chunk's end stays pending and continues at the next chunk's first byte, so chunk
            // edges never split records.
            if (pending->length == kMaxRecord || (i < na && a[i] == b[i]))
                emit();
        }
        if (!out.maybeFlush(error))
            return failed(r, error);
        pos += n;
        if (progress && !progress(std::min(pos, oldSize) + pos, total))
            return finish(r, Status::Cancelled, Code::Cancelled);
    }
    // The last run may still be pending after the final chunk.
    if (pending->length > 0)
        emit();
    // With no difference no patch is committed, and the result is NothingToDo.
    if (records == 0)
        return finish(r, Status::NothingToDo, Code::SameFiles);

    // FILE_ID.DIZ follows the records: begin marker, text, end marker, then its length in two
    // bytes.
    if (options.fileIdDiz) {
        out.put(kDizBegin.data(), kDizBegin.size());
        out.put(options.fileIdDiz->data(), options.fileIdDiz->size());
        out.put(kDizEnd.data(), kDizEnd.size());
        putLE(out, options.fileIdDiz->size(), 2);
    }
    // Asked again now: only a file that is there can be kept.
    const bool keep = !options.keepOldAs.empty() && fileio::resolvePath(patchPath, ignored).has_value();
    if (!out.flush(error) || !work.commit(error, keep ? options.keepOldAs : std::string()))
        return failed(r, error);
    // The last progress call's answer is ignored; the patch is already committed.
    if (progress)
        progress(total, total);
    r.records = records;
    r.patch.version = Version::Ppf3;
    r.patch.description = options.description;
    r.patch.hasValidation = options.validation;
    r.patch.imageType = options.imageType;
    r.patch.hasUndo = options.undoData;
    r.patch.fileIdDiz = options.fileIdDiz;
    r.patch.records = records;
    r.file = patchPath;
    // found holds how many bytes the modded file adds beyond the unmodded one.
    r.found = newSize - oldSize;
    return finish(r, Status::Done, Code::Made);
}

const char* codeName(Code code)
{
    switch (code) {
// Each listed code becomes a case returning its own name. A value with no case falls through to
// "?".
#define BRINDLE_PPF_CODE(name)                                                                               \
    case Code::name:                                                                                         \
        return #name;
        BRINDLE_PPF_CODE(Applied)
        BRINDLE_PPF_CODE(Undone)
        BRINDLE_PPF_CODE(Made)
        BRINDLE_PPF_CODE(Described)
        BRINDLE_PPF_CODE(NoChanges)
        BRINDLE_PPF_CODE(AlreadyApplied)
        BRINDLE_PPF_CODE(AlreadyUndone)
        BRINDLE_PPF_CODE(SameFiles)
        BRINDLE_PPF_CODE(Cancelled)
        BRINDLE_PPF_CODE(NotAPatch)
        BRINDLE_PPF_CODE(HeaderCutShort)
        BRINDLE_PPF_CODE(BlockCutShort)
        BRINDLE_PPF_CODE(EncodingMismatch)
        BRINDLE_PPF_CODE(FlagsDamaged)
        BRINDLE_PPF_CODE(UnknownImageType)
        BRINDLE_PPF_CODE(DizLengthWidth)
        BRINDLE_PPF_CODE(DizLengthMismatch)
        BRINDLE_PPF_CODE(DizUnclosed)
        BRINDLE_PPF_CODE(RecordCutShort)
        BRINDLE_PPF_CODE(NoUndoData)
        BRINDLE_PPF_CODE(MapNotChangeable)
        BRINDLE_PPF_CODE(SizeMismatch)
        BRINDLE_PPF_CODE(SafetyCopyIsMap)
        BRINDLE_PPF_CODE(RecordPastEnd)
        BRINDLE_PPF_CODE(ValidationFailed)
        BRINDLE_PPF_CODE(DescriptionTooLong)
        BRINDLE_PPF_CODE(FileIdDizTooLong)
        BRINDLE_PPF_CODE(BadImageType)
        BRINDLE_PPF_CODE(ModdedShorter)
        BRINDLE_PPF_CODE(PatchOverInput)
        BRINDLE_PPF_CODE(FileError)
        BRINDLE_PPF_CODE(PatchEndedEarly)
        BRINDLE_PPF_CODE(PatchChanged)
        BRINDLE_PPF_CODE(MapChangedSize)
        BRINDLE_PPF_CODE(FilesChangedSize)
        BRINDLE_PPF_CODE(NoSpace)
        BRINDLE_PPF_CODE(SafetyCopyFailed)
#undef BRINDLE_PPF_CODE
    }
    return "?";
}

} // namespace brindle::ppf
