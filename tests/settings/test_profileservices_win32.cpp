// SPDX-License-Identifier: GPL-3.0-or-later
// ReadINI and WriteINI against Windows' own profile services, in one process: what either
// writes, the other reads the same, and both read any file alike.

#include <vector>

#include "modINI.h"
#include "plaincheck.h"
#include "win32testfolder.h"

namespace {

using wintest::TestFolder;
using wintest::utf8;
using wintest::wide;

const char* const kFile = "Settings.ini";

// What the profile services read, as UTF-8.
std::string servicesRead(const TestFolder& folder, const std::string& section, const std::string& key,
                         int buffer)
{
    std::wstring out(static_cast<std::size_t>(buffer), L' ');
    const DWORD n = ::GetPrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), L"", out.data(),
                                               static_cast<DWORD>(buffer), folder.file(wide(kFile)).c_str());
    out.resize(n);
    return utf8(out);
}

bool servicesWrite(const TestFolder& folder, const std::string& section, const std::string& key,
                   const std::string& value)
{
    return ::WritePrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), wide(value).c_str(),
                                        folder.file(wide(kFile)).c_str()) != 0;
}

// The text in the system's code page, or "" when it has no place there.
std::string inCodePage(const std::string& text)
{
    const std::wstring w = wide(text);
    BOOL lost = FALSE;
    std::string out(w.size() * 2 + 1, '\0');
    const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()),
                                        out.data(), static_cast<int>(out.size()), nullptr, &lost);
    if (n <= 0 || lost)
        return {};
    out.resize(static_cast<std::size_t>(n));
    return out;
}

struct ReadCase
{
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    int buffer;
};

void bothReadAlike()
{
    const std::vector<ReadCase> cases = {
        {"names in any case", "[Options]\r\nBackupPath=C:\\maps\\a.map\r\n", "oPTIONS", "BACKUPpath", 128},
        {"blanks around names and value", "[ FTP ]\r\n  xboxip  =   192.168.0.2  \r\n", "FTP", "xboxip", 64},
        {"tabs around the value", "[S]\r\nk=\tv\t\r\n", "S", "k", 64},
        {"double quotes", "[S]\r\nk=\"quoted value\"\r\n", "S", "k", 64},
        {"single quotes", "[S]\r\nk='quoted'\r\n", "S", "k", 64},
        {"one quote only", "[S]\r\nk=\"open\r\n", "S", "k", 64},
        {"quotes inside", "[S]\r\nk=a \"b\" c\r\n", "S", "k", 64},
        {"a=b=c", "[S]\r\na=b=c\r\n", "S", "a", 64},
        {"comment lines", "; note\r\n[S]\r\n;k=commented\r\nk=real\r\n", "S", "k", 64},
        {"a semicolon after a value", "[S]\r\nk=v ; more\r\n", "S", "k", 64},
        {"cut to the buffer", "[S]\r\nk=abcdefghij\r\n", "S", "k", 5},
        {"a buffer of two", "[Entries]\r\ncombo1=12\r\n", "Entries", "combo1", 2},
        {"63 of 70 characters", "[S]\r\nk=" + std::string(70, 'x') + "\r\n", "S", "k", 64},
        {"the first of two keys", "[S]\r\nk=1\r\nk=2\r\n", "S", "k", 64},
        {"the first of two sections", "[S]\r\nk=1\r\n[S]\r\nk=2\r\n", "S", "k", 64},
        {"a missing key", "[S]\r\nk=1\r\n", "S", "other", 64},
        {"a missing section", "[S]\r\nk=1\r\n", "T", "k", 64},
        {"a missing file", "", "S", "k", 64},
        {"an empty value", "[S]\r\nk=\r\n", "S", "k", 64},
        {"a key without =", "[S]\r\nk\r\n", "S", "k", 64},
        {"LF-only lines", "[S]\nk=v\n", "S", "k", 64},
        {"no line break at the end", "[S]\r\nk=last", "S", "k", 64},
        {"code page text", "[S]\r\nname=" + inCodePage("Grüße €") + "\r\n", "S", "name", 64},
        {"code page section and key",
         "[" + inCodePage("Größe") + "]\r\n" + inCodePage("Schlüssel") + "=1\r\n", "GRÖSSE", "schlüssel", 64},
        {"UTF-16 with its mark",
         std::string("\xFF\xFE", 2) + std::string("[\0S\0]\0\r\0\n\0k\0=\0\xAC\x20\0\0", 20), "S", "k", 64},
    };
    for (const ReadCase& c : cases) {
        plaincheck::row(c.name);
        TestFolder folder;
        if (!c.file.empty())
            CHECK(wintest::writeBytes(folder.file(wide(kFile)), c.file));
        CHECK_EQ(ReadINI(c.section, c.key, kFile, c.buffer, folder.pathUtf8()),
                 servicesRead(folder, c.section, c.key, c.buffer));
    }
}

struct WriteCase
{
    const char* name;
    std::string file; // before the write
    const char* section;
    const char* key;
    const char* value;
    bool utf8File = false; // the file before is UTF-8 without a mark, as written on Linux
};

const std::vector<WriteCase>& writeCases()
{
    static const std::vector<WriteCase> cases = {
        {"into a new file", "", "Website", "name", "Halo Maps"},
        {"a new key in a section", "[S]\r\na=1\r\n[T]\r\nb=2\r\n", "S", "c", "3"},
        {"a new section", "[S]\r\na=1\r\n", "T", "b", "2"},
        {"a key in another case", "[Options]\r\nBackupPath=x\r\n", "options", "backuppath", "C:\\y z\\m.map"},
        {"an empty value", "[S]\r\na=1\r\n", "S", "a", ""},
        {"= and quotes inside", "[S]\r\na=1\r\n", "S", "a", "x=y \"z\""},
        {"code page text", "[S]\r\na=1\r\n", "S", "a", "Grüße €"},
        {"text beyond the code page", "[S]\r\na=1\r\nb=" + inCodePage("Grüße") + "\r\n", "S", "a",
         "Größe 日本 ✓"},
        {"into a UTF-8 file from Linux", "[S]\r\nname=Grüße €\r\n", "S", "other", "1", true},
        {"into a UTF-16 file", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0a\0=\0\x31\0\r\0\n\0", 24), "S", "a",
         "日本"},
    };
    return cases;
}

// Every key the case's file holds afterwards reads the same through both.
void compareAll(const TestFolder& folder, const WriteCase& c)
{
    for (const char* section : {c.section, "S", "T", "Options", "Website"})
        for (const char* key : {c.key, "a", "b", "c", "name", "other", "BackupPath"})
            CHECK_EQ(ReadINI(section, key, kFile, 128, folder.pathUtf8()),
                     servicesRead(folder, section, key, 128));
}

void storeWritesServicesRead()
{
    for (const WriteCase& c : writeCases()) {
        plaincheck::row(c.name);
        TestFolder folder;
        if (!c.file.empty())
            CHECK(wintest::writeBytes(folder.file(wide(kFile)), c.file));
        WriteINI(c.section, c.key, c.value, kFile, folder.pathUtf8());
        CHECK_EQ(servicesRead(folder, c.section, c.key, 128), std::string(c.value));
        compareAll(folder, c);
    }
}

void servicesWriteStoreReads()
{
    for (const WriteCase& c : writeCases()) {
        plaincheck::row(c.name);
        TestFolder folder;
        if (!c.file.empty())
            CHECK(wintest::writeBytes(folder.file(wide(kFile)), c.file));
        ReadINI(c.section, c.key, kFile, 128, folder.pathUtf8()); // the store has the file in its cache
        CHECK(servicesWrite(folder, c.section, c.key, c.value));
        // The services write an 8-bit file in the code page and lose what it cannot hold; the
        // store reads whatever they wrote as they do.
        const bool kept = !inCodePage(c.value).empty() || std::string(c.value).empty() ||
                          wintest::readBytes(folder.file(wide(kFile))).starts_with("\xFF\xFE");
        if (kept)
            CHECK_EQ(ReadINI(c.section, c.key, kFile, 128, folder.pathUtf8()), std::string(c.value));
        CHECK_EQ(ReadINI(c.section, c.key, kFile, 128, folder.pathUtf8()),
                 servicesRead(folder, c.section, c.key, 128));
        // The services take a UTF-8 file for code page text (which is why the store converts it
        // when it writes); in every other file all keys read alike.
        if (!c.utf8File)
            compareAll(folder, c);
    }
}

std::string utf16le(std::wstring_view text)
{
    std::string out;
    for (wchar_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
    }
    return out;
}

// Which encoding the store writes: the code page while it holds the text, UTF-16 once it does
// not; a UTF-8 file from Linux takes the code page at its first write.
void storeChoosesTheEncoding()
{
    struct Case
    {
        const char* name;
        std::string file;
        const char* value;
        std::string expected; // the whole file afterwards
    };
    const std::string umlauts = inCodePage("Grüße");
    const std::vector<Case> cases = {
        {"code page text stays 8-bit", "", "Grüße", "[S]\r\nk=" + umlauts + "\r\n"},
        {"a UTF-8 file turns into the code page", "[S]\r\nname=Grüße\r\n", "x",
         "[S]\r\nname=" + umlauts + "\r\nk=x\r\n"},
        {"beyond the code page the file turns UTF-16", "[S]\r\nname=" + umlauts + "\r\n", "日本",
         utf16le(L"\xFEFF[S]\r\nname=Grüße\r\nk=日本\r\n")},
        {"a UTF-8 file with its mark stays UTF-8", "\xEF\xBB\xBF[S]\r\n", "日本",
         "\xEF\xBB\xBF[S]\r\nk=日本\r\n"},
    };
    if (umlauts.empty()) {
        std::printf("  (skipped: the code page %u holds no umlauts)\n", ::GetACP());
        return;
    }
    for (const Case& c : cases) {
        plaincheck::row(c.name);
        TestFolder folder;
        if (!c.file.empty())
            CHECK(wintest::writeBytes(folder.file(wide(kFile)), c.file));
        WriteINI("S", "k", c.value, kFile, folder.pathUtf8());
        CHECK_EQ(wintest::readBytes(folder.file(wide(kFile))), c.expected);
        CHECK_EQ(ReadINI("S", "k", kFile, 64, folder.pathUtf8()), std::string(c.value));
    }
}

} // namespace

int main()
{
    std::printf("ANSI code page %u\n", ::GetACP());
    return plaincheck::run({
        {"bothReadAlike", bothReadAlike},
        {"storeWritesServicesRead", storeWritesServicesRead},
        {"servicesWriteStoreReads", servicesWriteStoreReads},
        {"storeChoosesTheEncoding", storeChoosesTheEncoding},
    });
}
