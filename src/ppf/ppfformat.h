// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Inside the PPF library: the patch layout and a streaming record reader.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bigfile.h"
#include "ppf.h"

namespace brindle::ppf::detail {

inline constexpr std::uint64_t kBinBlockOffset = 0x9320;
inline constexpr std::uint64_t kGiBlockOffset = 0x80A0;
inline constexpr std::size_t kBlockSize = 1024;
inline constexpr std::size_t kHeaderSize = 60; // PPF 3.0; PPF 1.0 records begin at 56
inline constexpr std::string_view kDizBegin = "@BEGIN_FILE_ID.DIZ";
inline constexpr std::string_view kDizEnd = "@END_FILE_ID.DIZ";

std::uint64_t blockOffsetFor(int imageType);

struct Layout
{
    PatchInfo info;
    std::uint64_t recordsBegin = 0;
    std::uint64_t recordsEnd = 0; // where the FILE_ID.DIZ area begins, else the file's end
    int offsetBytes = 8;          // 4 before PPF 3.0
    bool undo = false;
    bool hasBlock = false;
    std::uint64_t blockOffset = 0;
    std::array<unsigned char, kBlockSize> block{};
};

enum class ReadStatus
{
    Ok,
    Malformed, // `problem` says what is wrong: its code and numbers
    IoError    // `problem` holds FileError or PatchEndedEarly
};

// Reads the header and finds the FILE_ID.DIZ area.
ReadStatus readLayout(const fileio::InputFile& patch, Layout& layout, Report& problem);

struct Record
{
    std::uint64_t offset = 0;
    unsigned length = 0;
    const unsigned char* data = nullptr;
    const unsigned char* old = nullptr; // with undo data
    std::uint64_t position = 0;         // where in the patch the record begins
};

// Reads the records one by one through a bounded buffer.
class RecordReader
{
public:
    enum class Next
    {
        Record,
        End,
        Malformed,
        IoError
    };

    RecordReader(const fileio::InputFile& patch, const Layout& layout);
    Next next(Record& record, Report& problem);
    // Bytes of the record area consumed so far.
    std::uint64_t consumed() const { return pos_ - layout_.recordsBegin; }
    std::uint64_t count() const { return count_; }

private:
    bool fill(std::size_t need, Report& problem);

    const fileio::InputFile& patch_;
    const Layout& layout_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t bufStart_ = 0; // unread bytes are buffer_[bufStart_, bufEnd_)
    std::size_t bufEnd_ = 0;
    std::uint64_t filePos_ = 0; // the patch offset of buffer_[bufEnd_]
    std::uint64_t pos_ = 0;     // the patch offset of buffer_[bufStart_]
    std::uint64_t count_ = 0;
};

std::uint64_t readLE(const unsigned char* p, int bytes);
std::string trimmedDescription(const unsigned char* p, std::size_t n);

} // namespace brindle::ppf::detail
