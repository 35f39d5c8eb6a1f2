// SPDX-License-Identifier: GPL-3.0-or-later
// What the file services do alike on every system; opening, closing, locking and replacing are
// the system's own (the *_posix.cpp and *_win32.cpp files).

#include "bigfile.h"
#include "fileio.h"

namespace brindle::fileio {

InputFile::~InputFile()
{
    close();
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_), size_(other.size_), path_(std::move(other.path_))
{
    other.handle_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = other.handle_;
        size_ = other.size_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
    }
    return *this;
}

UpdateLock::~UpdateLock()
{
    release();
}

UpdateLock::UpdateLock(UpdateLock&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = -1;
}

UpdateLock& UpdateLock::operator=(UpdateLock&& other) noexcept
{
    if (this != &other) {
        release();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

std::optional<FileStamp> replaceFileAtomically(const std::string& path, std::string_view bytes, Error& error)
{
    return replaceFileAtomically(path, std::span<const std::string_view>(&bytes, 1), error);
}

} // namespace brindle::fileio
