// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// For the Windows test programs: a fresh folder with a non-ASCII name under the temporary
// folder, removed with everything in it at the end, and file access straight through Win32,
// independent of the code under test.

#include <string>
#include <string_view>

#include <windows.h>

namespace wintest {

// Converts in two calls: the first, with no buffer, returns the length needed; the second fills
// the string. An empty input or a failed conversion gives an empty string.
inline std::wstring wide(std::string_view utf8)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Same two-call conversion in the other direction, giving an empty string on empty input or
// failure.
inline std::string utf8(std::wstring_view w)
{
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                              nullptr);
    return out;
}

inline bool writeBytes(const std::wstring& path, std::string_view bytes)
{
    // CREATE_ALWAYS creates the file or truncates an existing one, and share mode 0 keeps other
    // handles out while it is written.
    HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    // Empty content skips WriteFile; the file is still created, with zero length.
    const bool ok =
        bytes.empty() || (::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                          done == bytes.size());
    ::CloseHandle(h);
    return ok;
}

// The file's bytes; "<missing>" when it cannot be opened.
inline std::string readBytes(const std::wstring& path)
{
    // Sharing read, write and delete lets this open a file that the code under test still holds
    // open.
    HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string out;
    char buf[65536];
    DWORD n = 0;
    // Reads 64 KiB at a time until ReadFile fails or reports 0 bytes at end of file.
    while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        out.append(buf, n);
    ::CloseHandle(h);
    return out;
}

inline bool exists(const std::wstring& path)
{
    // Folders count as existing too.
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes a folder and everything in it.
inline void removeTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // Subfolders are emptied first, because RemoveDirectoryW only removes an empty folder.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(h, &found));
        ::FindClose(h);
    }
    ::RemoveDirectoryW(folder.c_str());
}

class TestFolder
{
public:
    TestFolder()
    {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
        // The returned length excludes the terminator; the trailing backslash is dropped because
        // joins below add their own.
        std::wstring base(temp, n);
        if (!base.empty() && base.back() == L'\\')
            base.pop_back();
        // Process id plus a counter keeps names apart across folders and concurrent test programs;
        // when creating fails, as for a leftover folder, the next number is tried.
        static unsigned counter = 0;
        for (;;) {
            path_ = base + L"\\brindle Prüfung ünd " + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(++counter);
            if (::CreateDirectoryW(path_.c_str(), nullptr))
                break;
        }
    }
    ~TestFolder() { removeTree(path_); }
    // Copying is deleted because each copy would remove the same tree.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::string pathUtf8() const { return utf8(path_); }
    std::wstring file(std::wstring_view name) const { return path_ + L"\\" + std::wstring(name); }
    std::string fileUtf8(std::wstring_view name) const { return utf8(file(name)); }

private:
    std::wstring path_;
};

} // namespace wintest
