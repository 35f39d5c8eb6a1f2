// SPDX-License-Identifier: GPL-3.0-or-later
#include "ppfformat.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace brindle::ppf::detail {

namespace {

// Size of the record reader's buffer. A record needs at most a 9-byte head plus twice 255 bytes,
// so one record always fits with room to spare.
constexpr std::size_t kReaderBuffer = std::size_t{1} << 20;

// Compares text.size() bytes at p. Each caller first makes sure that many bytes are there.
bool equalAt(const unsigned char* p, std::string_view text)
{
    return std::memcmp(p, text.data(), text.size()) == 0;
}

// A read of the patch that failed: the file services' reason, or a patch that got shorter.
bool readFailed(const fileio::InputFile& patch, std::optional<std::size_t> got, std::size_t wanted,
                const fileio::Error& error, Report& problem)
{
    // A null count is a failed read, reported in the file services' words.
    if (!got) {
        problem.code = Code::FileError;
        problem.reason = error.reason;
        return true;
    }
    // A short count means the patch is now shorter than its size when it was opened.
    if (*got != wanted) {
        problem.code = Code::PatchEndedEarly;
        problem.file = patch.path();
        return true;
    }
    return false;
}

// Fills the code and its numbers and returns Malformed, so a check can fail in one return.
ReadStatus malformed(Report& problem, Code code, std::uint64_t found = 0, std::uint64_t expected = 0)
{
    problem.code = code;
    problem.found = found;
    problem.expected = expected;
    return ReadStatus::Malformed;
}

// Finds the FILE_ID.DIZ area after the records of a PPF 2.0 or 3.0 patch. The tools recognise
// it by ".DIZ" just before the length field at the very end; what they recognise, and what they
// would take for records, must be one and the same area.
ReadStatus findDiz(const fileio::InputFile& patch, Layout& layout, Report& problem)
{
    const std::uint64_t size = patch.size();
    // The size of the records plus any FILE_ID.DIZ area. It bounds the tail read, so the header
    // and validation block are never taken for the area.
    const std::uint64_t room = size - layout.recordsBegin;
    // PPF 3.0 stores the FILE_ID.DIZ length in 2 bytes, PPF 2.0 in 4.
    const int lengthBytes = layout.info.version == Version::Ppf3 ? 2 : 4;
    unsigned char tail[40] = {};
    const std::size_t t = static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof tail));
    fileio::Error error;
    if (readFailed(patch, patch.readAt(size - t, tail, t, error), t, error, problem))
        return ReadStatus::IoError;
    // The area is taken to exist only when ".DIZ" sits directly before a length field of this
    // version's width.
    const bool toolsSeeIt = t >= static_cast<std::size_t>(lengthBytes) + 4 &&
                            equalAt(tail + t - lengthBytes - 4, std::string_view(".DIZ"));
    if (!toolsSeeIt) {
        // An end marker followed by a length of another size than this version's: some patch
        // makers write it so. The tools would read the text as records.
        for (std::size_t k = 0; k <= 8; ++k) {
            // Looks for the end marker followed by k trailing bytes, for k from 0 to 8. If one is
            // found, the patch has a length field of another width, reported as found k against
            // the version's width.
            if (t >= kDizEnd.size() + k && equalAt(tail + t - k - kDizEnd.size(), kDizEnd))
                return malformed(problem, Code::DizLengthWidth, k, static_cast<std::uint64_t>(lengthBytes));
        }
        // No area: the records run to the end of the file.
        layout.recordsEnd = size;
        return ReadStatus::Ok;
    }
    const std::uint64_t length = readLE(tail + t - lengthBytes, lengthBytes);
    // The whole area as laid out. For PPF 3.0 with a length of 100 it is kDizBegin.size() + 100 +
    // kDizEnd.size() + 2 bytes, and the begin marker must lie at size - area.
    const std::uint64_t area = kDizBegin.size() + length + kDizEnd.size() + lengthBytes;
    // Both markers and a length that fits after the records must agree. Otherwise the tools and
    // the record reader would disagree on where the records stop.
    bool consistent = t >= kDizEnd.size() + lengthBytes &&
                      equalAt(tail + t - lengthBytes - kDizEnd.size(), kDizEnd) && area <= room;
    if (consistent) {
        unsigned char begin[kDizBegin.size()];
        auto n = patch.readAt(size - area, begin, sizeof begin, error);
        if (!n) {
            readFailed(patch, n, sizeof begin, error, problem);
            return ReadStatus::IoError;
        }
        consistent = *n == sizeof begin && equalAt(begin, kDizBegin);
    }
    if (!consistent)
        return malformed(problem, Code::DizLengthMismatch, length);
    // Only the first kMaxFileIdDiz bytes of a longer text are kept. The whole area is still cut
    // from the records.
    std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(length, kMaxFileIdDiz)), '\0');
    auto n = patch.readAt(size - area + kDizBegin.size(), text.data(), text.size(), error);
    if (!n) {
        readFailed(patch, n, text.size(), error, problem);
        return ReadStatus::IoError;
    }
    text.resize(*n);
    layout.info.fileIdDiz = std::move(text);
    // Records stop where the area begins.
    layout.recordsEnd = size - area;
    return ReadStatus::Ok;
}

} // namespace

std::uint64_t blockOffsetFor(int imageType)
{
    // Only image type 1 takes the GI offset. readLayout has already refused any higher type that
    // comes with a validation block.
    return imageType == 1 ? kGiBlockOffset : kBinBlockOffset;
}

// Little-endian: the loop starts from the highest byte. For example, {0x34, 0x12} with 2 bytes
// gives 0x1234.
std::uint64_t readLE(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::string trimmedDescription(const unsigned char* p, std::size_t n)
{
    std::string s(reinterpret_cast<const char*>(p), n);
    // Trims trailing spaces and NULs. A description made only of these becomes empty, because npos
    // erases from position 0.
    auto end = s.find_last_not_of(std::string_view(" \0", 2));
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

ReadStatus readLayout(const fileio::InputFile& patch, Layout& layout, Report& problem)
{
    // Reset so that nothing from an earlier read survives into this one.
    layout = Layout{};
    problem.file = patch.path();
    // The header and validation block are read in one go. n counts what a short file really gave.
    unsigned char head[kHeaderSize + kBlockSize] = {};
    fileio::Error error;
    auto got = patch.readAt(0, head, sizeof head, error);
    if (!got) {
        readFailed(patch, got, sizeof head, error, problem);
        return ReadStatus::IoError;
    }
    const std::size_t n = *got;
    if (n < 5 || std::memcmp(head, "PPF", 3) != 0 || head[3] < '1' || head[3] > '3' || head[4] != '0')
        return malformed(problem, Code::NotAPatch);
    const int version = head[3] - '0';
    PatchInfo& info = layout.info;
    info.version = static_cast<Version>(version);
    problem.patch.version = info.version;
    auto cutShort = [&](std::size_t needed, Code code) { return malformed(problem, code, n, needed); };
    if (n < 6)
        return cutShort(6, Code::HeaderCutShort);
    // The encoding byte must be the version minus one: 0 for PPF10, 2 for PPF30.
    if (head[5] != version - 1)
        return malformed(problem, Code::EncodingMismatch, head[5], static_cast<std::uint64_t>(version - 1));
    // PPF 1.0 has a 56-byte header, 4-byte offsets, no validation block and no FILE_ID.DIZ area.
    if (version == 1) {
        if (n < 56)
            return cutShort(56, Code::HeaderCutShort);
        info.description = trimmedDescription(head + 6, kMaxDescription);
        layout.recordsBegin = 56;
        layout.offsetBytes = 4;
        layout.recordsEnd = patch.size();
        return ReadStatus::Ok;
    }
    if (n < kHeaderSize)
        return cutShort(kHeaderSize, Code::HeaderCutShort);
    info.description = trimmedDescription(head + 6, kMaxDescription);
    if (version == 2) {
        if (n < kHeaderSize + kBlockSize)
            return cutShort(kHeaderSize + kBlockSize, Code::BlockCutShort);
        // PPF 2.0 always carries the block, and the input size is a 4-byte field at offset 56.
        info.inputSize = readLE(head + 56, 4);
        info.hasValidation = true;
        layout.offsetBytes = 4;
    } else {
        // PPF 3.0 bytes 56, 57 and 58 hold the image type, the validation flag and the undo flag.
        info.imageType = head[56];
        if (head[57] > 1 || head[58] > 1) {
            problem.found2 = head[58];
            return malformed(problem, Code::FlagsDamaged, head[57]);
        }
        info.hasValidation = head[57] == 1;
        info.hasUndo = head[58] == 1;
        // The image type is checked only when a block is present, since only then does it choose
        // an offset.
        if (info.hasValidation && info.imageType > 1)
            return malformed(problem, Code::UnknownImageType, static_cast<std::uint64_t>(info.imageType));
        if (info.hasValidation && n < kHeaderSize + kBlockSize)
            return cutShort(kHeaderSize + kBlockSize, Code::BlockCutShort);
        layout.offsetBytes = 8;
        layout.undo = info.hasUndo;
    }
    layout.recordsBegin = info.hasValidation ? kHeaderSize + kBlockSize : kHeaderSize;
    if (info.hasValidation) {
        layout.hasBlock = true;
        layout.blockOffset = blockOffsetFor(info.imageType);
        std::memcpy(layout.block.data(), head + kHeaderSize, kBlockSize);
    }
    return findDiz(patch, layout, problem);
}

// Both the read position and the logical position start at the first record.
RecordReader::RecordReader(const fileio::InputFile& patch, const Layout& layout)
    : patch_(patch), layout_(layout), buffer_(new unsigned char[kReaderBuffer]),
      filePos_(layout.recordsBegin), pos_(layout.recordsBegin)
{
}

bool RecordReader::fill(std::size_t need, Report& problem)
{
    if (bufEnd_ - bufStart_ >= need)
        return true;
    // Moves the unread bytes to the front, then tops up from filePos_ but never past recordsEnd.
    std::memmove(buffer_.get(), buffer_.get() + bufStart_, bufEnd_ - bufStart_);
    bufEnd_ -= bufStart_;
    bufStart_ = 0;
    const std::uint64_t left = layout_.recordsEnd - filePos_;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReaderBuffer - bufEnd_, left));
    fileio::Error error;
    auto got = patch_.readAt(filePos_, buffer_.get() + bufEnd_, want, error);
    if (!got)
        return !readFailed(patch_, got, want, error, problem);
    bufEnd_ += *got;
    filePos_ += *got;
    // The records area was computed from the patch's size at open, so falling short here means the
    // file shrank since then.
    if (bufEnd_ < need) {
        problem.code = Code::PatchEndedEarly;
        problem.file = patch_.path();
        return false;
    }
    return true;
}

RecordReader::Next RecordReader::next(Record& record, Report& problem)
{
    // Bytes of the records area not yet consumed.
    const std::uint64_t left = layout_.recordsEnd - pos_;
    if (left == 0)
        return Next::End;
    auto damaged = [&](Code code, std::uint64_t needed) {
        problem.code = code;
        problem.file = patch_.path();
        problem.record = count_ + 1;
        problem.at = pos_;
        problem.found = left;
        problem.expected = needed;
        return Next::Malformed;
    };
    const std::size_t head = static_cast<std::size_t>(layout_.offsetBytes) + 1;
    // Enough bytes to test for a begin marker. A record slot that starts with one is an area
    // findDiz did not accept.
    if (!fill(static_cast<std::size_t>(std::min<std::uint64_t>(left, kDizBegin.size())), problem))
        return Next::IoError;
    const unsigned char* p = buffer_.get() + bufStart_;
    if (left >= kDizBegin.size() && equalAt(p, kDizBegin))
        return damaged(Code::DizUnclosed, 0);
    if (left < head)
        return damaged(Code::RecordCutShort, 0);
    const unsigned length = p[layout_.offsetBytes];
    // For example, PPF 3.0 with undo data and a length of 4: head 9, total 9 + 2 × 4 = 17. Without
    // undo data it would be 13.
    const std::size_t total = head + length * (layout_.undo ? 2u : 1u);
    // The damaged() report gives found as the bytes left and expected as this total.
    if (left < total)
        return damaged(Code::RecordCutShort, total);
    if (!fill(total, problem))
        return Next::IoError;
    p = buffer_.get() + bufStart_;
    record.offset = readLE(p, layout_.offsetBytes);
    record.length = length;
    // data and old point into the buffer, so they stay valid only until the next call. That call
    // may move or overwrite them.
    record.data = p + head;
    record.old = layout_.undo ? p + head + length : nullptr;
    record.position = pos_;
    bufStart_ += total;
    pos_ += total;
    ++count_;
    return Next::Record;
}

} // namespace brindle::ppf::detail
