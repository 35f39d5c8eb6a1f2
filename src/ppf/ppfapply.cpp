// SPDX-License-Identifier: GPL-3.0-or-later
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

Report finish(Report r, Status status, Code code)
{
    r.status = status;
    r.code = code;
    return r;
}

// A file that could not be read or written, in the file services' words.
Report failed(Report r, const fileio::Error& error)
{
    r.reason = error.reason;
    return finish(std::move(r), Status::Failed, Code::FileError);
}

Report failedAbout(Report r, Code code, const std::string& file)
{
    r.file = file;
    return finish(std::move(r), Status::Failed, code);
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
std::optional<Report> openPatch(const std::string& patchPath, fileio::InputFile& patch, Layout& layout)
{
    fileio::Error error;
    if (!patch.open(patchPath, error))
        return failed({}, error);
    Report problem;
    switch (readLayout(patch, layout, problem)) {
    case ReadStatus::Ok:
        return std::nullopt;
    case ReadStatus::Malformed:
        problem.status = Status::Refused;
        return problem;
    case ReadStatus::IoError:
        problem.status = Status::Failed;
        return problem;
    }
    return std::nullopt;
}

// The reader's report of a damaged or unreadable record, with what was known before.
Report recordProblem(const Report& r, Report problem, RecordReader::Next next)
{
    problem.patch = r.patch;
    problem.status = next == RecordReader::Next::Malformed ? Status::Refused : Status::Failed;
    return problem;
}

Report run(const std::string& mapPathGiven, const std::string& patchPath, const ApplyOptions& options,
           bool undoing)
{
    Report r;
    fileio::Error error;
    fileio::InputFile patch;
    Layout layout;
    if (std::optional<Report> problem = openPatch(patchPath, patch, layout))
        return *problem;
    r.patch = layout.info;
    if (undoing && !layout.undo) {
        r.file = patchPath;
        return finish(r, Status::Refused, Code::NoUndoData);
    }

    auto resolved = fileio::resolvePath(mapPathGiven, error);
    if (!resolved)
        return failed(r, error);
    const std::string mapPath = *resolved; // a link to a map patches the map, not the link
    fileio::InputFile map;
    if (!map.open(mapPath, error))
        return failed(r, error);
    r.file = mapPathGiven;
    // The patched map replaces this one: never one the user may not change, nor one that would
    // change owner.
    if (!fileio::mayReplace(mapPath, error)) {
        r.reason = error.reason;
        return finish(r, Status::Refused, Code::MapNotChangeable);
    }
    const std::uint64_t mapSize = map.size();
    if (layout.info.inputSize && *layout.info.inputSize != mapSize) {
        r.expected = *layout.info.inputSize;
        r.found = mapSize;
        return finish(r, Status::Refused, Code::SizeMismatch);
    }

    std::string safetyCopy;
    bool safetyBesideMap = false;
    if (!options.safetyCopy.empty()) {
        safetyCopy = options.safetyCopy;
        fileio::Error ignored;
        if (auto existing = fileio::resolvePath(safetyCopy, ignored)) {
            if (*existing == mapPath) {
                r.file = safetyCopy;
                return finish(r, Status::Refused, Code::SafetyCopyIsMap);
            }
            safetyCopy = *existing;
        }
        auto same = fileio::sameFileSystem(mapPath, safetyCopy, error);
        if (!same) {
            r.reason = error.reason;
            return finish(r, Status::Failed, Code::SafetyCopyFailed);
        }
        safetyBesideMap = *same;
    }

    const std::uint64_t area = layout.recordsEnd - layout.recordsBegin;
    Meter meter(options.progress, 2 * area + mapSize + (safetyCopy.empty() || safetyBesideMap ? 0 : mapSize));
    const Status cancelled = Status::Cancelled;
    if (!meter.at(0))
        return finish(r, cancelled, Code::Cancelled);

    // Everything is checked before anything is written.
    std::array<unsigned char, kBlockSize> blockArea{};
    if (layout.hasBlock && !readBlockArea(map, layout.blockOffset, blockArea, error))
        return failed(r, error);
    std::uint64_t end = mapSize; // grows as records append to the map
    bool holdsAll = true;
    bool inOrder = true; // each record after the one before, none overlapping
    std::uint64_t lastEnd = 0;
    {
        RecordReader reader(patch, layout);
        MapWindow window(map);
        Record rec;
        Report problem;
        for (;;) {
            auto next = reader.next(rec, problem);
            if (next == RecordReader::Next::End)
                break;
            if (next != RecordReader::Next::Record)
                return recordProblem(r, problem, next);
            if (rec.offset > end) {
                r.record = reader.count();
                r.at = rec.offset;
                r.found = end;
                return finish(r, Status::Refused, Code::RecordPastEnd);
            }
            end = std::max(end, rec.offset + rec.length);
            inOrder = inOrder && rec.offset >= lastEnd;
            lastEnd = rec.offset + rec.length;
            const unsigned char* wanted = undoing ? rec.old : rec.data;
            if (holdsAll) {
                auto holds = window.holds(rec.offset, wanted, rec.length, error);
                if (!holds)
                    return failed(r, error);
                holdsAll = *holds;
            }
            if (undoing && layout.hasBlock)
                overlay(blockArea, layout.blockOffset, rec, rec.old);
            if (!meter.maybeAt(reader.consumed()))
                return finish(r, cancelled, Code::Cancelled);
        }
        r.records = reader.count();
    }
    if (holdsAll) {
        if (r.records == 0)
            return finish(r, Status::NothingToDo, Code::NoChanges);
        return finish(r, Status::NothingToDo, undoing ? Code::AlreadyUndone : Code::AlreadyApplied);
    }
    if (layout.hasBlock && blockArea != layout.block) {
        r.at = layout.blockOffset;
        return finish(r, Status::Refused, Code::ValidationFailed);
    }

    // The result is built beside the map and takes its place in one rename.
    fileio::WorkFile work;
    if (!work.create(mapPath, error))
        return failed(r, error);
    const bool cloned = work.cloneFrom(map);
    if (!cloned) {
        auto space = fileio::freeSpace(work.destination(), error);
        if (space && *space < end) {
            r.expected = end;
            r.found = *space;
            return finish(r, Status::Failed, Code::NoSpace);
        }
    }
    {
        RecordReader reader(patch, layout);
        Writer writer(work);
        Record rec;
        std::uint64_t end2 = mapSize;
        std::optional<Report> problem;
        auto advance = [&] {
            Report p;
            auto next = reader.next(rec, p);
            if (next == RecordReader::Next::End)
                return false;
            if (next != RecordReader::Next::Record || rec.offset > end2) {
                problem = next == RecordReader::Next::IoError ? recordProblem(r, p, next)
                                                              : finish(r, Status::Failed, Code::PatchChanged);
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
            for (std::uint64_t pos = 0; pos < mapSize && !problem;) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(fileio::kChunkSize, mapSize - pos));
                auto got = map.readAt(pos, buffer.get(), want, error);
                if (!got)
                    return failed(r, error);
                if (*got != want)
                    return failedAbout(r, Code::MapChangedSize, mapPathGiven);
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
                    return failed(r, error);
                pos = stop;
                if (!meter.at(area + pos + reader.consumed()))
                    return finish(r, cancelled, Code::Cancelled);
            }
        } else if (!cloned) {
            auto copied = work.copyFrom(map, [&](std::uint64_t n) { return meter.at(area + n); });
            if (copied.outcome == fileio::Outcome::Cancelled)
                return finish(r, cancelled, Code::Cancelled);
            if (!copied.ok())
                return failed(r, copied.error);
            if (work.size() != mapSize)
                return failedAbout(r, Code::MapChangedSize, mapPathGiven);
        }
        // What is left: every record after a clone or a plain copy, else those past the map's end.
        for (; have; have = advance()) {
            if (!writer.write(rec.offset, undoing ? rec.old : rec.data, rec.length, error))
                return failed(r, error);
            if (!meter.maybeAt(area + mapSize + reader.consumed()))
                return finish(r, cancelled, Code::Cancelled);
        }
        if (problem)
            return *problem;
        if (!writer.flush(error))
            return failed(r, error);
    }
    if (!meter.at(2 * area + mapSize))
        return finish(r, cancelled, Code::Cancelled);
    if (!safetyCopy.empty() && !safetyBesideMap) {
        const std::uint64_t before = 2 * area + mapSize;
        auto copied = fileio::durableCopy(
            mapPath, safetyCopy, [&](std::uint64_t done, std::uint64_t) { return meter.at(before + done); });
        if (copied.outcome == fileio::Outcome::Cancelled)
            return finish(r, cancelled, Code::Cancelled);
        if (!copied.ok()) {
            r.reason = copied.error.reason;
            return finish(r, Status::Failed, Code::SafetyCopyFailed);
        }
    }
    // Windows refuses to rename a file over one that is still open.
    map.close();
    if (!work.commit(error, safetyBesideMap ? safetyCopy : std::string()))
        return failed(r, error);
    return finish(r, Status::Done, undoing ? Code::Undone : Code::Applied);
}

} // namespace

Report info(const std::string& patchPath)
{
    Report r;
    fileio::Error error;
    fileio::InputFile patch;
    Layout layout;
    if (std::optional<Report> problem = openPatch(patchPath, patch, layout))
        return *problem;
    r.patch = layout.info;
    r.file = patchPath;
    RecordReader reader(patch, layout);
    Record rec;
    Report problem;
    for (;;) {
        auto next = reader.next(rec, problem);
        if (next == RecordReader::Next::End)
            break;
        if (next != RecordReader::Next::Record)
            return recordProblem(r, problem, next);
    }
    r.records = r.patch.records = reader.count();
    return finish(r, Status::Done, Code::Described);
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
