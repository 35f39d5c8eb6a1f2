// SPDX-License-Identifier: GPL-3.0-or-later
// brindle-ppf.exe on the shared PPF files, started as Windows starts programs (a UTF-16 command
// line), with file names that the ANSI code page cannot all hold.
// Arguments: the program, the folder of the PPF files.

#include <vector>

#include "plaincheck.h"
#include "win32testfolder.h"

#include <shellapi.h>

namespace {

using wintest::TestFolder;

// Both are set once in main to full paths and then read by runIn and fixture.
std::wstring program, fixtures;

// GetFullPathNameW returns the length without the terminator when the result fits. A result of 0
// (failure) or one of 4096 or more (buffer too small) falls back to the path as given.
std::wstring fullPath(const std::wstring& path)
{
    wchar_t buf[4096];
    const DWORD n = ::GetFullPathNameW(path.c_str(), 4096, buf, nullptr);
    return n > 0 && n < 4096 ? std::wstring(buf, n) : path;
}

// One argument quoted as the C runtime and CommandLineToArgvW take it apart again.
std::wstring quoted(const std::wstring& arg)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes only matter before a quote. Before a quote they are doubled and one more
        // escapes the quote, so a\"b becomes "a\\\"b"; elsewhere they are copied as they are.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

struct Run
{
    // The all-ones value stays when the output file cannot be created or the process does not
    // start.
    DWORD exitCode = 0xFFFFFFFF;
    std::string output; // standard output and error, as the program wrote them
};

Run runIn(const TestFolder& folder, const std::wstring& outputFile, const std::vector<std::wstring>& args)
{
    Run r;
    // The handle is made inheritable, and CreateProcessW is called with bInheritHandles TRUE, so
    // the child can write to it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = ::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!CHECK(out != INVALID_HANDLE_VALUE))
        return r;
    // The program comes first on the command line so that it becomes the child's argv[0].
    std::wstring line = quoted(program);
    for (const std::wstring& a : args)
        line += L" " + quoted(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = out;
    // Output and error share one handle, so both land in the file in the order the program wrote
    // them.
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    // CreateProcessW needs a writable command-line buffer, hence line.data(). The child runs in
    // the test folder, so relative names in the arguments refer to it.
    const bool started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, nullptr, folder.path().c_str(), &si, &pi);
    ::CloseHandle(out);
    if (!CHECK(started))
        return r;
    // The exit code is read even when the two-minute wait times out.
    CHECK(::WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0);
    ::GetExitCodeProcess(pi.hProcess, &r.exitCode);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    // The file is read only after the child has ended and the parent's handle is closed.
    r.output = wintest::readBytes(outputFile);
    return r;
}

std::string fixture(const wchar_t* name)
{
    return wintest::readBytes(fixtures + L"\\" + name);
}

struct Case
{
    const char* name;
    std::vector<std::wstring> args;
    DWORD exitCode;
    const wchar_t* file;               // looked at afterwards, or nullptr
    const wchar_t* equals;             // the fixture it then holds, or nullptr for "does not exist"
    const char* output;                // part of what the program says (UTF-8)
    // The default lets most cases leave out the seventh field.
    const wchar_t* readOnly = nullptr; // a file made read-only first
};

void commands()
{
    // The names hold umlauts, ß, € and Japanese characters, so they reach the program only through
    // a UTF-16 command line.
    const std::vector<Case> cases = {
        {"apply",
         {L"apply", L"Größe map.bin", L"plain ö.ppf"},
         0,
         L"Größe map.bin",
         L"modified.bin",
         "applied to Größe map.bin"},
        {"apply with a safety copy",
         {L"apply", L"-s", L"Sicherung ü.bin", L"Größe map.bin", L"ünd€ 日本.ppf"},
         0,
         L"Sicherung ü.bin",
         L"original.bin",
         "7 records"},
        {"apply to a patched map",
         {L"apply", L"geändert.bin", L"plain ö.ppf"},
         3,
         L"geändert.bin",
         L"modified.bin",
         "already patched"},
        {"apply to another map",
         {L"apply", L"andere.bin", L"plain ö.ppf"},
         1,
         L"andere.bin",
         L"other.bin",
         "validation"},
        {"apply to a missing map",
         {L"apply", L"fehlt ß.bin", L"plain ö.ppf"},
         4,
         L"fehlt ß.bin",
         nullptr,
         "fehlt ß.bin"},
        {"undo",
         {L"undo", L"geändert.bin", L"ünd€ 日本.ppf"},
         0,
         L"geändert.bin",
         L"original.bin",
         "undone on geändert.bin"},
        {"apply to a read-only map",
         {L"apply", L"Größe map.bin", L"plain ö.ppf"},
         1,
         L"Größe map.bin",
         L"original.bin",
         "read-only",
         L"Größe map.bin"},
        {"undo without undo data",
         {L"undo", L"geändert.bin", L"plain ö.ppf"},
         1,
         L"geändert.bin",
         L"modified.bin",
         "no undo data"},
        {"make",
         {L"make", L"Größe map.bin", L"geändert.bin", L"neu ö.ppf"},
         0,
         L"neu ö.ppf",
         L"undo.ppf",
         "7 records"},
        {"make without undo data",
         {L"make", L"--no-undo", L"Größe map.bin", L"geändert.bin", L"neu ö.ppf"},
         0,
         L"neu ö.ppf",
         L"plain.ppf",
         "7 records"},
        {"make with description and FILE_ID.DIZ",
         {L"make", L"-d", L"Ascension sniper fix", L"-f", L"file_id ä.diz", L"Größe map.bin", L"geändert.bin",
          L"neu ö.ppf"},
         0,
         L"neu ö.ppf",
         L"described.ppf",
         "7 records"},
    };
    for (const Case& c : cases) {
        plaincheck::row(c.name);
        // output.txt goes to a separate folder so it is not seen as something left behind.
        TestFolder folder, outputFolder;
        struct Copy
        {
            const wchar_t* from;
            const wchar_t* to;
        };
        // Each fixture is copied under a non-ASCII name; for example, undo.ppf becomes "ünd€
        // 日本.ppf".
        for (const Copy& copy :
             {Copy{L"original.bin", L"Größe map.bin"}, Copy{L"modified.bin", L"geändert.bin"},
              Copy{L"other.bin", L"andere.bin"}, Copy{L"plain.ppf", L"plain ö.ppf"},
              Copy{L"undo.ppf", L"ünd€ 日本.ppf"}, Copy{L"file_id.diz", L"file_id ä.diz"}})
            CHECK(wintest::writeBytes(folder.file(copy.to), fixture(copy.from)));
        if (c.readOnly)
            CHECK(::SetFileAttributesW(folder.file(c.readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
        const Run r = runIn(folder, outputFolder.file(L"output.txt"), c.args);
        CHECK_EQ(r.exitCode, c.exitCode);
        if (!CHECK(r.output.find(c.output) != std::string::npos))
            std::fprintf(stderr, "  it said: %s\n", r.output.c_str());
        if (c.file && c.equals)
            CHECK(wintest::readBytes(folder.file(c.file)) == fixture(c.equals));
        if (c.file && !c.equals)
            CHECK(!wintest::exists(folder.file(c.file)));
        // Nothing is left beside the files.
        WIN32_FIND_DATAW found;
        // The ".*" pattern finds names starting with a dot; the "." and ".." entries are skipped.
        HANDLE h = ::FindFirstFileW(folder.file(L".*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..")
                    plaincheck::fail(__FILE__, __LINE__, "left behind: " + wintest::utf8(name));
            } while (::FindNextFileW(h, &found));
            ::FindClose(h);
        }
    }
}

} // namespace

int main()
{
    int count = 0;
    // Arguments are taken from the UTF-16 command line; args[0] is this test itself.
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!args || count < 3) {
        std::fprintf(stderr, "usage: test_ppfcli_win32 BRINDLE-PPF.EXE PPF-FOLDER\n");
        return 2;
    }
    // Both paths are made absolute before any folder is used as a child's working directory.
    program = fullPath(args[1]);
    fixtures = fullPath(args[2]);
    ::LocalFree(args);
    if (!wintest::exists(fixtures + L"\\original.bin")) {
        std::fprintf(stderr, "no PPF test files in %s\n", wintest::utf8(fixtures).c_str());
        return 1;
    }
    // Exits with the result plaincheck gives for the single "commands" test.
    return plaincheck::run({{"commands", commands}});
}
