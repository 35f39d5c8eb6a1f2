#include "ppfformat.h"

#include <algorithm>
#include <cstring>

namespace brindle::ppf::detail {

namespace {

constexpr std::size_t kReaderBuffer = std::size_t{1} << 20;

bool equalAt(const unsigned char* p, std::string_view text)
{
    return std::memcmp(p, text.data(), text.size()) == 0;
}

std::string versionName(int v)
{
    return "PPF " + std::to_string(v) + ".0";
}

// Finds the FILE_ID.DIZ area after the records of a PPF 2.0 or 3.0 patch. The tools recognise
// it by ".DIZ" just before the length field at the very end; what they recognise, and what they
// would take for records, must be one and the same area.
ReadStatus findDiz(const fileio::InputFile& patch, Layout& layout, fileio::Error& reason)
{
    const std::uint64_t size = patch.size();
    const std::uint64_t room = size - layout.recordsBegin;
    const int lengthBytes = layout.info.version == Version::Ppf3 ? 2 : 4;
    unsigned char tail[40] = {};
    const std::size_t t = static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof tail));
    auto got = patch.readAt(size - t, tail, t, reason);
    if (!got)
        return ReadStatus::IoError;
    if (*got != t) {
        reason.reason = "the patch " + patch.path() + " ended early while it was read";
        return ReadStatus::IoError;
    }
    const bool toolsSeeIt = t >= static_cast<std::size_t>(lengthBytes) + 4 &&
                            equalAt(tail + t - lengthBytes - 4, std::string_view(".DIZ"));
    if (!toolsSeeIt) {
        // An end marker followed by a length of another size than this version's: some patch
        // makers write it so. The tools would read the text as records.
        for (std::size_t k = 0; k <= 8; ++k) {
            if (t >= kDizEnd.size() + k && equalAt(tail + t - k - kDizEnd.size(), kDizEnd)) {
                reason.reason = "its FILE_ID.DIZ area ends in a length field of " + std::to_string(k) +
                                " bytes, where " + versionName(static_cast<int>(layout.info.version)) +
                                " has " + std::to_string(lengthBytes) +
                                "; where its records end is ambiguous, so it is not used";
                return ReadStatus::Malformed;
            }
        }
        layout.recordsEnd = size;
        return ReadStatus::Ok;
    }
    const std::uint64_t length = readLE(tail + t - lengthBytes, lengthBytes);
    const std::uint64_t area = kDizBegin.size() + length + kDizEnd.size() + lengthBytes;
    bool consistent = t >= kDizEnd.size() + lengthBytes &&
                      equalAt(tail + t - lengthBytes - kDizEnd.size(), kDizEnd) && area <= room;
    if (consistent) {
        unsigned char begin[kDizBegin.size()];
        auto n = patch.readAt(size - area, begin, sizeof begin, reason);
        if (!n)
            return ReadStatus::IoError;
        consistent = *n == sizeof begin && equalAt(begin, kDizBegin);
    }
    if (!consistent) {
        reason.reason = "its FILE_ID.DIZ area gives a text length of " + std::to_string(length) +
                        " bytes that does not lead to the area's beginning; where its records end is "
                        "ambiguous, so it is not used";
        return ReadStatus::Malformed;
    }
    std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(length, kMaxFileIdDiz)), '\0');
    auto n = patch.readAt(size - area + kDizBegin.size(), text.data(), text.size(), reason);
    if (!n)
        return ReadStatus::IoError;
    text.resize(*n);
    layout.info.fileIdDiz = std::move(text);
    layout.recordsEnd = size - area;
    return ReadStatus::Ok;
}

} // namespace

std::uint64_t blockOffsetFor(int imageType)
{
    return imageType == 1 ? kGiBlockOffset : kBinBlockOffset;
}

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
    auto end = s.find_last_not_of(std::string_view(" \0", 2));
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

ReadStatus readLayout(const fileio::InputFile& patch, Layout& layout, fileio::Error& reason)
{
    layout = Layout{};
    unsigned char head[kHeaderSize + kBlockSize] = {};
    auto got = patch.readAt(0, head, sizeof head, reason);
    if (!got)
        return ReadStatus::IoError;
    const std::size_t n = *got;
    if (n < 5 || std::memcmp(head, "PPF", 3) != 0 || head[3] < '1' || head[3] > '3' || head[4] != '0') {
        reason.reason = "it is not a PPF patch: it does not begin with PPF10, PPF20 or PPF30";
        return ReadStatus::Malformed;
    }
    const int version = head[3] - '0';
    auto cutShort = [&](std::size_t needed, const char* where) {
        reason.reason = "it ends inside its " + std::string(where) + " (" + std::to_string(n) + " of " +
                        std::to_string(needed) + " bytes)";
        return ReadStatus::Malformed;
    };
    if (n < 6)
        return cutShort(6, "header");
    if (head[5] != version - 1) {
        reason.reason = "its header is inconsistent: it begins as " + versionName(version) +
                        " but its encoding byte is " + std::to_string(head[5]) + " (" + versionName(version) +
                        " has " + std::to_string(version - 1) + ")";
        return ReadStatus::Malformed;
    }
    PatchInfo& info = layout.info;
    info.version = static_cast<Version>(version);
    if (version == 1) {
        if (n < 56)
            return cutShort(56, "header");
        info.description = trimmedDescription(head + 6, kMaxDescription);
        layout.recordsBegin = 56;
        layout.offsetBytes = 4;
        layout.recordsEnd = patch.size();
        return ReadStatus::Ok;
    }
    if (n < kHeaderSize)
        return cutShort(kHeaderSize, "header");
    info.description = trimmedDescription(head + 6, kMaxDescription);
    if (version == 2) {
        if (n < kHeaderSize + kBlockSize)
            return cutShort(kHeaderSize + kBlockSize, "validation block");
        info.inputSize = readLE(head + 56, 4);
        info.hasValidation = true;
        layout.offsetBytes = 4;
    } else {
        info.imageType = head[56];
        if (head[57] > 1 || head[58] > 1) {
            reason.reason = "its header is damaged: the validation and undo flags must be 0 or 1, they are " +
                            std::to_string(head[57]) + " and " + std::to_string(head[58]);
            return ReadStatus::Malformed;
        }
        info.hasValidation = head[57] == 1;
        info.hasUndo = head[58] == 1;
        if (info.hasValidation && info.imageType > 1) {
            reason.reason = "its validation block is for an unknown image type (" +
                            std::to_string(info.imageType) + "), so it cannot be checked";
            return ReadStatus::Malformed;
        }
        if (info.hasValidation && n < kHeaderSize + kBlockSize)
            return cutShort(kHeaderSize + kBlockSize, "validation block");
        layout.offsetBytes = 8;
        layout.undo = info.hasUndo;
    }
    layout.recordsBegin = info.hasValidation ? kHeaderSize + kBlockSize : kHeaderSize;
    if (info.hasValidation) {
        layout.hasBlock = true;
        layout.blockOffset = blockOffsetFor(info.imageType);
        std::memcpy(layout.block.data(), head + kHeaderSize, kBlockSize);
    }
    return findDiz(patch, layout, reason);
}

RecordReader::RecordReader(const fileio::InputFile& patch, const Layout& layout)
    : patch_(patch), layout_(layout), buffer_(new unsigned char[kReaderBuffer]),
      filePos_(layout.recordsBegin), pos_(layout.recordsBegin)
{
}

bool RecordReader::fill(std::size_t need, fileio::Error& reason, bool& ioError)
{
    if (bufEnd_ - bufStart_ >= need)
        return true;
    std::memmove(buffer_.get(), buffer_.get() + bufStart_, bufEnd_ - bufStart_);
    bufEnd_ -= bufStart_;
    bufStart_ = 0;
    const std::uint64_t left = layout_.recordsEnd - filePos_;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReaderBuffer - bufEnd_, left));
    auto got = patch_.readAt(filePos_, buffer_.get() + bufEnd_, want, reason);
    if (!got) {
        ioError = true;
        return false;
    }
    bufEnd_ += *got;
    filePos_ += *got;
    if (bufEnd_ < need) {
        reason.reason = "the patch " + patch_.path() + " ended early while it was read";
        ioError = true;
        return false;
    }
    return true;
}

RecordReader::Next RecordReader::next(Record& record, fileio::Error& reason)
{
    const std::uint64_t left = layout_.recordsEnd - pos_;
    if (left == 0)
        return Next::End;
    auto where = [&] {
        return "record " + std::to_string(count_ + 1) + " (at byte " + std::to_string(pos_) + ")";
    };
    const std::size_t head = static_cast<std::size_t>(layout_.offsetBytes) + 1;
    bool ioError = false;
    if (!fill(static_cast<std::size_t>(std::min<std::uint64_t>(left, kDizBegin.size())), reason, ioError))
        return Next::IoError;
    const unsigned char* p = buffer_.get() + bufStart_;
    if (left >= kDizBegin.size() && equalAt(p, kDizBegin)) {
        reason.reason = where() + " is the start of a FILE_ID.DIZ area whose end is missing or damaged";
        return Next::Malformed;
    }
    if (left < head) {
        reason.reason =
            where() + " is cut short: the records end " + std::to_string(left) + " bytes after its start";
        return Next::Malformed;
    }
    const unsigned length = p[layout_.offsetBytes];
    const std::size_t total = head + length * (layout_.undo ? 2u : 1u);
    if (left < total) {
        reason.reason = where() + " is cut short: it needs " + std::to_string(total) +
                        " bytes, the records end " + std::to_string(left) + " bytes after its start";
        return Next::Malformed;
    }
    if (!fill(total, reason, ioError))
        return Next::IoError;
    p = buffer_.get() + bufStart_;
    record.offset = readLE(p, layout_.offsetBytes);
    record.length = length;
    record.data = p + head;
    record.old = layout_.undo ? p + head + length : nullptr;
    record.position = pos_;
    bufStart_ += total;
    pos_ += total;
    ++count_;
    return Next::Record;
}

} // namespace brindle::ppf::detail
