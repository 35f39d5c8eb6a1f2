// Applying and undoing patches, and reading what a patch says.

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "fileio.h"
#include "ppf.h"
#include "ppfformat.h"

namespace brindle::ppf {

namespace {

using namespace detail;

constexpr std::uint64_t kReportEvery = 256 * 1024;

Report finish(Report r, Status status, std::string message)
{
    r.status = status;
    r.message = std::move(message);
    return r;
}

std::string versionText(Version v)
{
    return "PPF " + std::to_string(static_cast<int>(v)) + ".0";
}

std::string quotedDescription(const PatchInfo& info)
{
    return info.description.empty() ? std::string() : " \"" + info.description + "\"";
}

std::string hex(std::uint64_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return "0x" + s;
}

// Tells the caller how far the work is; false once it asked to stop.
class Meter
{
public:
    Meter(const Progress& progress, std::uint64_t total) : progress_(progress), total_(total) {}
    bool at(std::uint64_t done)
    {
        done_ = std::min(done, total_);
        return !progress_ || progress_(done_, total_);
    }
    // Reports only every kReportEvery bytes, so that tiny records do not flood the caller.
    bool maybeAt(std::uint64_t done)
    {
        if (done < reported_ + kReportEvery)
            return true;
        reported_ = done;
        return at(done);
    }
    void addTotal(std::uint64_t more) { total_ += more; }

private:
    const Progress& progress_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::uint64_t reported_ = 0;
};

// Reads the map through a small window: records are short and mostly in order.
class MapWindow
{
public:
    explicit MapWindow(const fileio::InputFile& map) : map_(map) {}

    // Whether the map holds `bytes` at `offset`; nothing on a read error.
    std::optional<bool> holds(std::uint64_t offset, const unsigned char* bytes, unsigned n,
                              fileio::Error& error)
    {
        if (offset > map_.size() || map_.size() - offset < n)
            return false;
        if (n == 0)
            return true;
        if (offset < start_ || offset + n > start_ + length_) {
            start_ = offset; // scattered records: read little; runs of records: a few at a time
            auto got = map_.readAt(start_, buffer_, sizeof buffer_, error);
            if (!got)
                return std::nullopt;
            length_ = *got;
            if (offset + n > start_ + length_)
                return false;
        }
        return std::memcmp(buffer_ + (offset - start_), bytes, n) == 0;
    }

private:
    const fileio::InputFile& map_;
    std::uint64_t start_ = 0;
    std::size_t length_ = 0;
    unsigned char buffer_[2048];
};

// Gathers records that follow each other into one write.
class Writer
{
public:
    explicit Writer(fileio::WorkFile& work) : work_(work) { pending_.reserve(kLimit); }

    bool write(std::uint64_t offset, const unsigned char* data, unsigned n, fileio::Error& error)
    {
        if (!pending_.empty() && (offset != offset_ + pending_.size() || pending_.size() + n > kLimit))
            if (!flush(error))
                return false;
        if (pending_.empty())
            offset_ = offset;
        pending_.insert(pending_.end(), data, data + n);
        return true;
    }
    bool flush(fileio::Error& error)
    {
        if (pending_.empty())
            return true;
        bool ok = work_.writeAt(offset_, pending_.data(), pending_.size(), error);
        pending_.clear();
        return ok;
    }

private:
    static constexpr std::size_t kLimit = std::size_t{1} << 20;
    fileio::WorkFile& work_;
    std::vector<unsigned char> pending_;
    std::uint64_t offset_ = 0;
};

// The map's validation area as the patch expects it: the bytes there before patching (for an
// undo, after the undo). Bytes past the map's end count as zeros.
bool readBlockArea(const fileio::InputFile& map, std::uint64_t offset,
                   std::array<unsigned char, kBlockSize>& area, fileio::Error& error)
{
    area.fill(0);
    return map.readAt(offset, area.data(), area.size(), error).has_value();
}

void overlay(std::array<unsigned char, kBlockSize>& area, std::uint64_t areaOffset, const Record& record,
             const unsigned char* bytes)
{
    const std::uint64_t lo = std::max(record.offset, areaOffset);
    const std::uint64_t hi = std::min(record.offset + record.length, areaOffset + kBlockSize);
    if (lo < hi)
        std::memcpy(area.data() + (lo - areaOffset), bytes + (lo - record.offset), hi - lo);
}

// Opens a patch and reads its layout; the report to give at once when either fails.
std::optional<Report> openPatch(const std::string& patchPath, fileio::InputFile& patch, Layout& layout,
                                const std::string& refusal)
{
    fileio::Error error;
    if (!patch.open(patchPath, error))
        return finish({}, Status::Failed, error.reason);
    switch (readLayout(patch, layout, error)) {
    case ReadStatus::Ok:
        return std::nullopt;
    case ReadStatus::Malformed:
        return finish({}, Status::Refused,
                      "The patch " + patchPath + " " + refusal + ": " + error.reason + ".");
    case ReadStatus::IoError:
        return finish({}, Status::Failed, error.reason);
    }
    return std::nullopt;
}

Report run(const std::string& mapPathGiven, const std::string& patchPath, const ApplyOptions& options,
           bool undoing)
{
    Report r;
    fileio::Error error;
    fileio::InputFile patch;
    Layout layout;
    if (std::optional<Report> failed = openPatch(patchPath, patch, layout, "was not used"))
        return *failed;
    r.patch = layout.info;
    if (undoing && !layout.undo)
        return finish(r, Status::Refused,
                      "The patch " + patchPath + " holds no undo data (" + versionText(layout.info.version) +
                          (layout.info.version == Version::Ppf3 ? " made without undo" : "") +
                          "), so it cannot be undone.");

    auto resolved = fileio::resolvePath(mapPathGiven, error);
    if (!resolved)
        return finish(r, Status::Failed, error.reason);
    const std::string mapPath = *resolved; // a link to a map patches the map, not the link
    fileio::InputFile map;
    if (!map.open(mapPath, error))
        return finish(r, Status::Failed, error.reason);
    // The patched map replaces this one: never one the user may not change, nor one that would
    // change owner.
    if (!fileio::mayReplace(mapPath, error))
        return finish(r, Status::Refused,
                      "The map " + mapPathGiven + " cannot be changed: " + error.reason + ".");
    const std::uint64_t mapSize = map.size();
    if (layout.info.inputSize && *layout.info.inputSize != mapSize)
        return finish(r, Status::Refused,
                      "The patch does not fit this map: it was made for a file of " +
                          std::to_string(*layout.info.inputSize) + " bytes, " + mapPathGiven + " has " +
                          std::to_string(mapSize) + ".");

    std::string safetyCopy;
    bool safetyBesideMap = false;
    if (!options.safetyCopy.empty()) {
        safetyCopy = options.safetyCopy;
        fileio::Error ignored;
        if (auto existing = fileio::resolvePath(safetyCopy, ignored)) {
            if (*existing == mapPath)
                return finish(r, Status::Refused,
                              "The safety copy cannot be the map itself (" + safetyCopy + ").");
            safetyCopy = *existing;
        }
        auto same = fileio::sameFileSystem(mapPath, safetyCopy, error);
        if (!same)
            return finish(r, Status::Failed, "Cannot make the safety copy: " + error.reason);
        safetyBesideMap = *same;
    }

    const std::uint64_t area = layout.recordsEnd - layout.recordsBegin;
    Meter meter(options.progress, 2 * area + mapSize + (safetyCopy.empty() || safetyBesideMap ? 0 : mapSize));
    const char* cancelled = "Cancelled: the map was not changed.";
    if (!meter.at(0))
        return finish(r, Status::Cancelled, cancelled);

    // Everything is checked before anything is written.
    std::array<unsigned char, kBlockSize> blockArea{};
    if (layout.hasBlock && !readBlockArea(map, layout.blockOffset, blockArea, error))
        return finish(r, Status::Failed, error.reason);
    std::uint64_t end = mapSize; // grows as records append to the map
    bool holdsAll = true;
    bool inOrder = true; // each record after the one before, none overlapping
    std::uint64_t lastEnd = 0;
    {
        RecordReader reader(patch, layout);
        MapWindow window(map);
        Record rec;
        for (;;) {
            auto next = reader.next(rec, error);
            if (next == RecordReader::Next::End)
                break;
            if (next == RecordReader::Next::Malformed)
                return finish(r, Status::Refused,
                              "The patch " + patchPath + " was not used: " + error.reason + ".");
            if (next == RecordReader::Next::IoError)
                return finish(r, Status::Failed, error.reason);
            if (rec.offset > end)
                return finish(r, Status::Refused,
                              "The patch does not fit this map: record " + std::to_string(reader.count()) +
                                  " writes at byte " + std::to_string(rec.offset) + " (" + hex(rec.offset) +
                                  "), past the end of the map (" + std::to_string(end) + " bytes).");
            end = std::max(end, rec.offset + rec.length);
            inOrder = inOrder && rec.offset >= lastEnd;
            lastEnd = rec.offset + rec.length;
            const unsigned char* wanted = undoing ? rec.old : rec.data;
            if (holdsAll) {
                auto holds = window.holds(rec.offset, wanted, rec.length, error);
                if (!holds)
                    return finish(r, Status::Failed, error.reason);
                holdsAll = *holds;
            }
            if (undoing && layout.hasBlock)
                overlay(blockArea, layout.blockOffset, rec, rec.old);
            if (!meter.maybeAt(reader.consumed()))
                return finish(r, Status::Cancelled, cancelled);
        }
        r.records = reader.count();
    }
    if (holdsAll) {
        if (r.records == 0)
            return finish(r, Status::NothingToDo, "The patch holds no changes: the map was not touched.");
        return finish(r, Status::NothingToDo,
                      undoing ? "The map already holds the bytes from before the patch: nothing to undo."
                              : "The map is already patched: it holds every byte of this patch.");
    }
    if (layout.hasBlock && blockArea != layout.block)
        return finish(r, Status::Refused,
                      "The patch does not fit this map: the 1024 bytes at " + hex(layout.blockOffset) +
                          (undoing ? " would not be" : " are not") +
                          " those of the file the patch was made from (validation failed).");

    // The result is built beside the map and takes its place in one rename.
    fileio::WorkFile work;
    if (!work.create(mapPath, error))
        return finish(r, Status::Failed, error.reason);
    const bool cloned = work.cloneFrom(map);
    if (!cloned) {
        auto space = fileio::freeSpace(work.destination(), error);
        if (space && *space < end)
            return finish(r, Status::Failed,
                          "Not enough free space beside " + mapPathGiven +
                              " for the patched copy: " + std::to_string(end / (1024 * 1024) + 1) +
                              " MB needed, " + std::to_string(*space / (1024 * 1024)) + " MB free.");
    }
    {
        RecordReader reader(patch, layout);
        Writer writer(work);
        Record rec;
        std::uint64_t end2 = mapSize;
        std::string problem;
        auto advance = [&] {
            auto next = reader.next(rec, error);
            if (next == RecordReader::Next::End)
                return false;
            if (next != RecordReader::Next::Record || rec.offset > end2) {
                problem = next == RecordReader::Next::IoError ? error.reason
                                                              : "The patch changed while it was applied.";
                return false;
            }
            end2 = std::max(end2, rec.offset + rec.length);
            return true;
        };
        bool have = advance();
        if (!cloned && inOrder) {
            // Records in order: one pass copies the map with the records laid over it, so
            // the apply costs about one copy.
            std::unique_ptr<unsigned char[]> buffer(new unsigned char[fileio::kChunkSize]);
            map.adviseSequential();
            for (std::uint64_t pos = 0; pos < mapSize && problem.empty();) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(fileio::kChunkSize, mapSize - pos));
                auto got = map.readAt(pos, buffer.get(), want, error);
                if (!got)
                    return finish(r, Status::Failed, error.reason);
                if (*got != want)
                    return finish(r, Status::Failed, mapPathGiven + " changed its size while it was copied.");
                const std::uint64_t stop = pos + want;
                while (have && rec.offset < stop) {
                    const std::uint64_t lo = std::max(rec.offset, pos);
                    const std::uint64_t hi = std::min(rec.offset + rec.length, stop);
                    if (lo < hi)
                        std::memcpy(buffer.get() + (lo - pos),
                                    (undoing ? rec.old : rec.data) + (lo - rec.offset), hi - lo);
                    if (rec.offset + rec.length > stop)
                        break; // goes on in the next step
                    have = advance();
                }
                if (!work.writeAt(pos, buffer.get(), want, error))
                    return finish(r, Status::Failed, error.reason);
                pos = stop;
                if (!meter.at(area + pos + reader.consumed()))
                    return finish(r, Status::Cancelled, cancelled);
            }
        } else if (!cloned) {
            auto copied = work.copyFrom(map, [&](std::uint64_t n) { return meter.at(area + n); });
            if (copied.outcome == fileio::Outcome::Cancelled)
                return finish(r, Status::Cancelled, cancelled);
            if (!copied.ok())
                return finish(r, Status::Failed, copied.error.reason);
            if (work.size() != mapSize)
                return finish(r, Status::Failed, mapPathGiven + " changed its size while it was copied.");
        }
        // What is left: every record after a clone or a plain copy, else those past the map's end.
        for (; have; have = advance()) {
            if (!writer.write(rec.offset, undoing ? rec.old : rec.data, rec.length, error))
                return finish(r, Status::Failed, error.reason);
            if (!meter.maybeAt(area + mapSize + reader.consumed()))
                return finish(r, Status::Cancelled, cancelled);
        }
        if (!problem.empty())
            return finish(r, Status::Failed, problem);
        if (!writer.flush(error))
            return finish(r, Status::Failed, error.reason);
    }
    if (!meter.at(2 * area + mapSize))
        return finish(r, Status::Cancelled, cancelled);
    if (!safetyCopy.empty() && !safetyBesideMap) {
        const std::uint64_t before = 2 * area + mapSize;
        auto copied = fileio::durableCopy(
            mapPath, safetyCopy, [&](std::uint64_t done, std::uint64_t) { return meter.at(before + done); });
        if (copied.outcome == fileio::Outcome::Cancelled)
            return finish(r, Status::Cancelled, cancelled);
        if (!copied.ok())
            return finish(r, Status::Failed, "Cannot make the safety copy: " + copied.error.reason);
    }
    // Windows refuses to rename a file over one that is still open.
    map.close();
    if (!work.commit(error, safetyBesideMap ? safetyCopy : std::string()))
        return finish(r, Status::Failed, error.reason);
    std::string what = undoing ? "Undone" : "Patched";
    return finish(r, Status::Done,
                  what + ": " + std::to_string(r.records) + (r.records == 1 ? " record" : " records") +
                      " of the " + versionText(layout.info.version) + " patch" +
                      quotedDescription(layout.info) + " " + (undoing ? "undone on " : "applied to ") +
                      mapPathGiven + ".");
}

} // namespace

Report info(const std::string& patchPath)
{
    Report r;
    fileio::Error error;
    fileio::InputFile patch;
    Layout layout;
    if (std::optional<Report> failed = openPatch(patchPath, patch, layout, "cannot be used"))
        return *failed;
    r.patch = layout.info;
    RecordReader reader(patch, layout);
    Record rec;
    for (;;) {
        auto next = reader.next(rec, error);
        if (next == RecordReader::Next::End)
            break;
        if (next == RecordReader::Next::Malformed)
            return finish(r, Status::Refused,
                          "The patch " + patchPath + " cannot be used: " + error.reason + ".");
        if (next == RecordReader::Next::IoError)
            return finish(r, Status::Failed, error.reason);
    }
    r.records = r.patch.records = reader.count();
    return finish(r, Status::Done,
                  versionText(layout.info.version) + " patch" + quotedDescription(layout.info) + ": " +
                      std::to_string(r.records) + (r.records == 1 ? " record" : " records") +
                      (layout.info.hasValidation ? ", validation block" : "") +
                      (layout.info.hasUndo ? ", undo data" : "") +
                      (layout.info.fileIdDiz ? ", FILE_ID.DIZ" : "") + ".");
}

Report apply(const std::string& mapPath, const std::string& patchPath, const ApplyOptions& options)
{
    return run(mapPath, patchPath, options, false);
}

Report undo(const std::string& mapPath, const std::string& patchPath, const ApplyOptions& options)
{
    return run(mapPath, patchPath, options, true);
}

} // namespace brindle::ppf
