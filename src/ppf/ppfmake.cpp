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

constexpr unsigned kMaxRecord = 255;

Report finish(Report r, Status status, std::string message)
{
    r.status = status;
    r.message = std::move(message);
    return r;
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
    bool maybeFlush(fileio::Error& error) { return buffer_.size() < kLimit || flush(error); }
    bool flush(fileio::Error& error)
    {
        bool ok = buffer_.empty() || work_.append(buffer_.data(), buffer_.size(), error);
        buffer_.clear();
        return ok;
    }

private:
    static constexpr std::size_t kLimit = std::size_t{1} << 20;
    fileio::WorkFile& work_;
    std::vector<unsigned char> buffer_;
};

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

Report make(const std::string& unmoddedPath, const std::string& moddedPath, const std::string& patchPath,
            const MakeOptions& options)
{
    Report r;
    if (options.description.size() > kMaxDescription)
        return finish(r, Status::Refused,
                      "The description is " + std::to_string(options.description.size()) +
                          " bytes long; a patch holds at most " + std::to_string(kMaxDescription) + ".");
    if (options.fileIdDiz && options.fileIdDiz->size() > kMaxFileIdDiz)
        return finish(r, Status::Refused,
                      "The FILE_ID.DIZ text is " + std::to_string(options.fileIdDiz->size()) +
                          " bytes long; a patch holds at most " + std::to_string(kMaxFileIdDiz) + ".");
    if (options.imageType != 0 && options.imageType != 1)
        return finish(r, Status::Refused, "The image type must be 0 (BIN) or 1 (GI).");

    fileio::Error error;
    fileio::InputFile unmodded, modded;
    if (!unmodded.open(unmoddedPath, error) || !modded.open(moddedPath, error))
        return finish(r, Status::Failed, error.reason);
    const std::uint64_t oldSize = unmodded.size();
    const std::uint64_t newSize = modded.size();
    if (newSize < oldSize)
        return finish(r, Status::Refused,
                      "The modded file (" + std::to_string(newSize) +
                          " bytes) is shorter than the unmodded one (" + std::to_string(oldSize) +
                          " bytes): a PPF 3.0 patch cannot make a file shorter.");
    fileio::Error ignored;
    auto target = fileio::resolvePath(patchPath, ignored);
    for (const auto* input : {&unmodded, &modded}) {
        auto in = fileio::resolvePath(input->path(), ignored);
        if (target && in && *target == *in)
            return finish(r, Status::Refused, "The patch cannot be written over " + input->path() + ".");
    }

    fileio::WorkFile work;
    if (!work.create(patchPath, error))
        return finish(r, Status::Failed, error.reason);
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
            return finish(r, Status::Failed, error.reason);
        out.put(block.data(), block.size());
    }

    const fileio::Progress& progress = options.progress;
    const std::uint64_t total = oldSize + newSize;
    if (progress && !progress(0, total))
        return finish(r, Status::Cancelled, "Cancelled: no patch was written.");

    auto pending = std::make_unique<Pending>();
    std::uint64_t records = 0;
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
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, newSize - pos));
        const std::size_t na =
            pos < oldSize ? static_cast<std::size_t>(std::min<std::uint64_t>(n, oldSize - pos)) : 0;
        auto gotB = modded.readAt(pos, b.get(), n, error);
        if (!gotB)
            return finish(r, Status::Failed, error.reason);
        auto gotA = unmodded.readAt(pos, a.get(), na, error);
        if (!gotA)
            return finish(r, Status::Failed, error.reason);
        if (*gotA != na || *gotB != n)
            return finish(r, Status::Failed, "The files changed their size while they were read.");
        std::size_t i = 0;
        while (i < n) {
            if (pending->length == 0) {
                // Skip what is the same, a word at a time.
                while (i + 8 <= na && std::memcmp(a.get() + i, b.get() + i, 8) == 0)
                    i += 8;
                while (i < na && a[i] == b[i])
                    ++i;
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
            if (pending->length == kMaxRecord || (i < na && a[i] == b[i]))
                emit();
        }
        if (!out.maybeFlush(error))
            return finish(r, Status::Failed, error.reason);
        pos += n;
        if (progress && !progress(std::min(pos, oldSize) + pos, total))
            return finish(r, Status::Cancelled, "Cancelled: no patch was written.");
    }
    if (pending->length > 0)
        emit();
    if (records == 0)
        return finish(r, Status::NothingToDo, "The two files are the same: no patch was written.");

    if (options.fileIdDiz) {
        out.put(kDizBegin.data(), kDizBegin.size());
        out.put(options.fileIdDiz->data(), options.fileIdDiz->size());
        out.put(kDizEnd.data(), kDizEnd.size());
        putLE(out, options.fileIdDiz->size(), 2);
    }
    // Asked again now: only a file that is there can be kept.
    const bool keep = !options.keepOldAs.empty() && fileio::resolvePath(patchPath, ignored).has_value();
    if (!out.flush(error) || !work.commit(error, keep ? options.keepOldAs : std::string()))
        return finish(r, Status::Failed, error.reason);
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
    return finish(
        r, Status::Done,
        "Made " + patchPath + ": " + std::to_string(records) + (records == 1 ? " record" : " records") +
            (newSize > oldSize ? ", " + std::to_string(newSize - oldSize) + " bytes added at the end" : "") +
            ".");
}

} // namespace brindle::ppf
