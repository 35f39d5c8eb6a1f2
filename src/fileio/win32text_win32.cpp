// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32text.h"

#include <cwchar>

namespace brindle::win32 {

// Converts UTF-8 to UTF-16 in two passes: the first call only measures, and the second fills a
// string of exactly that length. MB_ERR_INVALID_CHARS makes invalid UTF-8 fail the measuring call,
// so it gives nullopt rather than replacement characters.
std::optional<std::wstring> widen(std::string_view utf8)
{
    // An empty view is answered here because the measuring call returns 0 for it, and below 0
    // means invalid input.
    if (utf8.empty())
        return std::wstring();
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          out.data(), n);
    return out;
}

// The reverse conversion, with no failure result: if the measuring call gives 0 or less, the
// answer is an empty string.
std::string narrow(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                              nullptr);
    return out;
}

// Turns a UTF-8 path into the form the wide file calls take. Slashes become backslashes, and a
// path too long for the plain form is made absolute and given the long-path prefix. On failure,
// error gets a short clause and the result is nullopt.
std::optional<std::wstring> widePath(std::string_view utf8, std::string& error)
{
    std::optional<std::wstring> w = widen(utf8);
    if (!w) {
        error = "its name is not valid text (UTF-8)";
        return std::nullopt;
    }
    for (wchar_t& c : *w)
        if (c == L'/')
            c = L'\\';
    // Below the old limit (less room for a file name in a folder path) the plain form works
    // everywhere, also where the long form is not understood.
    constexpr std::size_t kPlainLimit = MAX_PATH - 12;
    if (w->size() < kPlainLimit || w->starts_with(L"\\\\?\\"))
        return w;
    // Called with no buffer, it returns the size needed including the terminating null. The second
    // call returns the length without it, so a result not below need means the text did not fit.
    const DWORD need = ::GetFullPathNameW(w->c_str(), 0, nullptr, nullptr);
    if (need == 0) {
        error = reason(::GetLastError());
        return std::nullopt;
    }
    std::wstring full(need, L'\0');
    const DWORD got = ::GetFullPathNameW(w->c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) {
        error = reason(::GetLastError());
        return std::nullopt;
    }
    full.resize(got);
    // Device (\\.\) and prefixed results are returned as they are. A UNC result such as
    // \\server\share\a.map becomes \\?\UNC\server\share\a.map, and C:\x\a.map becomes
    // \\?\C:\x\a.map.
    if (full.starts_with(L"\\\\.\\") || full.starts_with(L"\\\\?\\"))
        return full;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string pathFromSystem(std::wstring_view wide)
{
    if (wide.starts_with(L"\\\\?\\UNC\\"))
        return "\\\\" + narrow(wide.substr(8));
    if (wide.starts_with(L"\\\\?\\"))
        return narrow(wide.substr(4));
    return narrow(wide);
}

// Gives common error codes a short clause each, several codes sharing one; any other code falls
// through to the system's message text.
std::string reason(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "it does not exist";
    case ERROR_ACCESS_DENIED:
        return "permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return "another program has it open";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk is full";
    case ERROR_WRITE_PROTECT:
        return "the disk is read-only";
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return "its name is too long";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return "its name is not a valid path";
    case ERROR_CANT_RESOLVE_FILENAME:
        return "it is a link that leads in a circle";
    case ERROR_NOT_READY:
        return "the drive is not ready";
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
        return "the disk could not be read or written (input/output error)";
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NETPATH:
    case ERROR_UNEXP_NET_ERR:
        return "the network drive cannot be reached";
    default:
        break;
    }
    // Anything else in the system's own words, as a clause: no capital, no full stop.
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, so the address of buffer
    // is passed in place of a buffer and it is freed with LocalFree. n counts characters without
    // the terminating null.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n > 0 && buffer ? narrow(std::wstring_view(buffer, n)) : std::string();
    if (buffer)
        ::LocalFree(buffer);
    // Strips trailing line breaks, blanks and full stops, so "The operation failed.\r\n" becomes
    // "The operation failed".
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty())
        return "system error " + std::to_string(code);
    // Lower-cases an ASCII capital first letter (adding 32 maps A-Z onto a-z) unless the second
    // letter is also a capital, so a leading abbreviation keeps its case. "The operation failed"
    // gives "the operation failed (system error N)".
    if (text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = static_cast<char>(text[0] + 32);
    return text + " (system error " + std::to_string(code) + ")";
}

// Returns an empty string when the file may be replaced, otherwise the clause saying why not. The
// caller's attributes are tested in this order, so a folder is named as a folder even if other
// flags are set.
std::string replaceRefusal(const std::wstring& path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "it is a folder, not a file";
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return "it is not a regular file";
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return "the file is read-only";
    // A replace needs only the folder's rights; the file's own say whether the user may change it.
    HANDLE probe =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Opening for writing with every share mode tests the user's rights on the file itself. A
    // failure such as a denied access or another program's lock is put in words by reason.
    if (probe == INVALID_HANDLE_VALUE)
        return reason(::GetLastError());
    ::CloseHandle(probe);
    return {};
}

// Returns path with its last part spelled as the file system stores it: C:\Maps\FOO.MAP, for a
// file stored as foo.map, gives C:\Maps\foo.map. If the lookup fails, path comes back unchanged.
std::wstring storedSpelling(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE h = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE)
        return path;
    ::FindClose(h);
    // Everything up to and including the last separator is kept as the caller wrote it. A path
    // with no separator gives the stored name alone.
    const auto cut = path.find_last_of(L"\\/");
    return (cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1)) + found.cFileName;
}

} // namespace brindle::win32
