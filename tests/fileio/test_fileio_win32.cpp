// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 file services: UTF-8 paths, long paths, atomic replacement, stamps, reasons.

#include <vector>

#include "bigfile.h"
#include "fileio.h"
#include "plaincheck.h"
#include "win32testfolder.h"

#include <shellapi.h>

namespace {

namespace fileio = brindle::fileio;
using wintest::TestFolder;
using wintest::wide;

// On a miss both strings go to stderr, so a failed CHECK shows the reason that was actually given.
bool contains(const std::string& text, const std::string& part)
{
    const bool found = text.find(part) != std::string::npos;
    if (!found)
        std::fprintf(stderr, "  (\"%s\" does not contain \"%s\")\n", text.c_str(), part.c_str());
    return found;
}

// Names in the folder that the services' own work files would have (left behind, they show a fault).
std::vector<std::string> leftovers(const TestFolder& folder)
{
    std::vector<std::string> found;
    // Returning false lets findEntry go on through the whole folder. Every name starting with a
    // dot is kept, except . and ..
    fileio::findEntry(folder.pathUtf8(), [&](std::string_view name) {
        if (name.starts_with(".") && name != "." && name != "..")
            found.emplace_back(name);
        return false;
    });
    return found;
}

// Each case splits into a folder and a name. A drive root keeps its backslash ("C:\"), a bare name
// has an empty folder, forward slashes split too, and a server share counts as a folder.
void pathsSplitAndJoin()
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
    };
    for (const Case& c : std::vector<Case>{{"C:\\maps\\a.map", "C:\\maps", "a.map"},
                                           {"C:\\a.map", "C:\\", "a.map"},
                                           {"a.map", "", "a.map"},
                                           {"maps/a.map", "maps", "a.map"},
                                           {"\\\\server\\share\\a.map", "\\\\server\\share", "a.map"},
                                           {"C:\\Größe\\ü.map", "C:\\Größe", "ü.map"}}) {
        plaincheck::row(c.path);
        const auto [folder, name] = fileio::splitPath(c.path);
        CHECK_EQ(folder, std::string(c.folder));
        CHECK_EQ(name, std::string(c.name));
        // Only paths without '/' are joined back, since the join need not give that separator
        // back.
        if (std::string(c.path).find('/') == std::string::npos)
            CHECK_EQ(fileio::joinPath(folder, name), std::string(c.path));
    }
    // Every forward slash becomes a backslash, and existing backslashes stay.
    CHECK_EQ(fileio::toNativeSeparators("a/b\\c"), std::string("a\\b\\c"));
}

// On success, replaceFileAtomically returns the new file's stamp.
void replaceWritesAndKeepsTheName()
{
    TestFolder folder;
    const std::string path = folder.fileUtf8(L"Größe.ini");
    fileio::Error error;
    auto first = fileio::replaceFileAtomically(path, "[S]\r\nk=1\r\n", error);
    CHECK(first.has_value());
    CHECK_EQ(wintest::readBytes(folder.file(L"Größe.ini")), std::string("[S]\r\nk=1\r\n"));
    // The stamp a write returns is what the next look finds, so the store need not read its own write.
    const fileio::StatResult st = fileio::statFile(path);
    CHECK(st.status == fileio::StatStatus::Regular);
    CHECK(first && st.stamp == *first);
    CHECK(st.stamp.inode != 0);

    // Written under another spelling, the file keeps its own.
    auto second = fileio::replaceFileAtomically(folder.fileUtf8(L"GRÖßE.INI"), "[S]\r\nk=2\r\n", error);
    CHECK(second.has_value());
    CHECK(first && second && !(*first == *second)); // same size, other content: another stamp
    std::vector<std::string> names;
    // The listing must show a single entry, still spelled Größe.ini.
    fileio::findEntry(folder.pathUtf8(), [&](std::string_view n) {
        if (n != "." && n != "..")
            names.emplace_back(n);
        return false;
    });
    CHECK_EQ(names.size(), std::size_t{1});
    CHECK(!names.empty() && names[0] == "Größe.ini");
    CHECK_EQ(wintest::readBytes(folder.file(L"Größe.ini")), std::string("[S]\r\nk=2\r\n"));
    CHECK(leftovers(folder).empty());
}

// Each case damages the target in its own way and names a word the reason must contain. After the
// refusal the file must hold what it held before, and no work file may remain.
void replaceRefusesWithAReason()
{
    struct Case
    {
        const char* name;
        void (*prepare)(const std::wstring& path);
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"read-only", [](const std::wstring& p) { ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_READONLY); },
         "read-only"},
        {"a folder",
         [](const std::wstring& p) {
             ::DeleteFileW(p.c_str());
             ::CreateDirectoryW(p.c_str(), nullptr);
         },
         "folder"},
    };
    for (const Case& c : cases) {
        plaincheck::row(c.name);
        TestFolder folder;
        const std::wstring path = folder.file(L"Settings.ini");
        CHECK(wintest::writeBytes(path, "old"));
        c.prepare(path);
        const std::string before = wintest::readBytes(path);
        fileio::Error error;
        CHECK(!fileio::replaceFileAtomically(wintest::utf8(path), "new", error));
        CHECK(contains(error.reason, c.reason));
        CHECK_EQ(wintest::readBytes(path), before);
        CHECK(leftovers(folder).empty());
    }

    // Share mode 0 denies every other open of the file while h is open. So both the replace and
    // the plain read are refused with the same reason.
    plaincheck::row("held open without sharing");
    TestFolder folder;
    const std::wstring path = folder.file(L"Settings.ini");
    CHECK(wintest::writeBytes(path, "old"));
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(h != INVALID_HANDLE_VALUE);
    fileio::Error error;
    CHECK(!fileio::replaceFileAtomically(wintest::utf8(path), "new", error));
    CHECK(contains(error.reason, "another program has it open"));
    std::string bytes;
    CHECK(!fileio::readWholeFile(wintest::utf8(path), bytes, error));
    CHECK(contains(error.reason, "another program has it open"));
    ::CloseHandle(h);
    CHECK_EQ(wintest::readBytes(path), std::string("old"));
    CHECK(leftovers(folder).empty());
}

void longPaths()
{
    TestFolder folder;
    std::wstring deep = folder.path();
    while (deep.size() < 320) {
        deep += L"\\ein ziemlich langer Ordnername äöü";
        CHECK(::CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
    }
    const std::string path = wintest::utf8(deep) + "\\Settings.ini";
    fileio::Error error;
    CHECK(fileio::replaceFileAtomically(path, "[S]\r\nk=1\r\n", error).has_value());
    // A successful call leaves the reason empty.
    CHECK_EQ(error.reason, std::string());
    CHECK(fileio::replaceFileAtomically(path, "[S]\r\nk=22\r\n", error).has_value());
    std::string bytes;
    CHECK(fileio::readWholeFile(path, bytes, error));
    CHECK_EQ(bytes, std::string("[S]\r\nk=22\r\n"));
    // "[S]\r\nk=22\r\n" is 11 bytes, so the stamp reflects the second write.
    CHECK(fileio::statFile(path).stamp.size == 11);
    CHECK_EQ(fileio::fileHolds(path, "[S]\r\nk=22\r\n", error).value_or(false), true);
}

// The size limit is inclusive: a 6-byte file is refused with a limit of 5 and read with a limit of
// 6.
void readsAndLooks()
{
    TestFolder folder;
    const std::string path = folder.fileUtf8(L"ü.ini");
    CHECK(wintest::writeBytes(folder.file(L"ü.ini"), "abcdef"));
    std::string bytes;
    fileio::Error error;
    CHECK(!fileio::readWholeFile(path, bytes, error, 5));
    CHECK(contains(error.reason, "larger"));
    CHECK(fileio::readWholeFile(path, bytes, error, 6));
    CHECK_EQ(bytes, std::string("abcdef"));

    struct Holds
    {
        const char* bytes;
        bool same;
    };
    // fileHolds is true only for identical bytes. Shorter, longer, and same-length but different
    // contents all give false, and value_or(!h.same) makes a missing answer fail the row.
    for (const Holds& h :
         std::vector<Holds>{{"abcdef", true}, {"abcde", false}, {"abcdefg", false}, {"abcdeX", false}}) {
        plaincheck::row(h.bytes);
        CHECK_EQ(fileio::fileHolds(path, h.bytes, error).value_or(!h.same), h.same);
    }
    plaincheck::row("");

    CHECK(!fileio::readWholeFile(folder.fileUtf8(L"fehlt.ini"), bytes, error));
    CHECK(contains(error.reason, "does not exist"));
    // A missing file gives Missing, and a folder gives NotAFile rather than an error.
    CHECK(fileio::statFile(folder.fileUtf8(L"fehlt.ini")).status == fileio::StatStatus::Missing);
    CHECK(fileio::statFile(folder.pathUtf8()).status == fileio::StatStatus::NotAFile);
    // Not UTF-8: said so, not taken for another name.
    CHECK(fileio::statFile(folder.pathUtf8() + "\\\xFC.ini").status == fileio::StatStatus::Error);

    auto found = fileio::findEntry(folder.pathUtf8(), [](std::string_view n) { return n == "ü.ini"; });
    CHECK(found.has_value() && *found == "ü.ini");

    // The folder of the running executable must contain this test's own program.
    auto exe = fileio::executableFolder(error);
    CHECK(exe.has_value());
    if (exe)
        CHECK(fileio::findEntry(*exe, [](std::string_view n) {
                  return n == "test_fileio_win32.exe";
              }).has_value());
}

// A dropped work file leaves no trace. A committed one replaces the map and moves the old one to
// kept.
void workFilesCommitOrLeaveNoTrace()
{
    TestFolder folder;
    const std::string map = folder.fileUtf8(L"Größe.map"), kept = folder.fileUtf8(L"Sicherung ö.map");
    CHECK(wintest::writeBytes(folder.file(L"Größe.map"), "old map"));
    fileio::Error error;
    {
        fileio::WorkFile work;
        CHECK(work.create(map, error));
        CHECK(work.append("abandoned", 9, error));
    } // not committed: gone, the map as it was
    CHECK_EQ(wintest::readBytes(folder.file(L"Größe.map")), std::string("old map"));
    CHECK(leftovers(folder).empty());

    fileio::InputFile in;
    CHECK(in.open(map, error));
    fileio::WorkFile work;
    CHECK(work.create(map, error, &in));
    CHECK(work.copyFrom(in).ok());
    CHECK(work.writeAt(0, "new", 3, error));
    in.close(); // a file that is still open cannot be replaced on Windows
    CHECK(work.commit(error, kept));
    CHECK_EQ(error.reason, std::string());
    CHECK_EQ(wintest::readBytes(folder.file(L"Größe.map")), std::string("new map"));
    CHECK_EQ(wintest::readBytes(folder.file(L"Sicherung ö.map")), std::string("old map"));
    CHECK(leftovers(folder).empty());

    // The same folder counts as the same file system even for a file that does not exist yet. Free
    // space must be positive, and the resolved path must read the same file.
    CHECK(fileio::durableCopy(map, folder.fileUtf8(L"Kopie €.map")).ok());
    CHECK_EQ(wintest::readBytes(folder.file(L"Kopie €.map")), std::string("new map"));
    CHECK_EQ(fileio::sameFileSystem(map, folder.fileUtf8(L"neu.map"), error).value_or(false), true);
    CHECK(fileio::freeSpace(map, error).value_or(0) > 0);
    auto resolved = fileio::resolvePath(map, error);
    CHECK(resolved.has_value());
    if (resolved)
        CHECK_EQ(wintest::readBytes(wide(*resolved)), std::string("new map"));

    // Opening a folder fails. Opening a missing file also fails, with both the file name and "does
    // not exist" in the reason.
    CHECK(!in.open(folder.pathUtf8(), error));
    CHECK(contains(error.reason, "folder"));
    CHECK(!in.open(folder.fileUtf8(L"fehlt.map"), error));
    CHECK(contains(error.reason, "fehlt.map"));
    CHECK(contains(error.reason, "does not exist"));
}

// The lock keeps out every other holder, under any spelling of the file, also in this process,
// until it is released.
void updateLockKeepsOthersOut()
{
    // Every acquire below names the same lock in another case or a different file, and each result
    // follows from who holds it at that moment.
    TestFolder folder;
    fileio::Error error;
    fileio::UpdateLock first, second;
    CHECK(first.acquire(folder.fileUtf8(L"Größe.ini"), error, -1)); // free: no wait at all
    // This spelling differs only in case, so it asks for the lock first holds and must give up
    // after its short wait.
    CHECK(!second.acquire(folder.fileUtf8(L"GRÖßE.INI"), error, 100));
    CHECK(contains(error.reason, "locked for too long"));
    CHECK(!second.held());
    fileio::UpdateLock other;
    // A lock on another file does not depend on the first one.
    CHECK(other.acquire(folder.fileUtf8(L"andere.ini"), error, 0)); // another file is free
    first.release();
    CHECK(second.acquire(folder.fileUtf8(L"GRÖßE.INI"), error, 0));
    // Moving hands the held lock over, so first still cannot take it back after the move.
    fileio::UpdateLock moved = std::move(second);
    CHECK(moved.held());
    CHECK(!first.acquire(folder.fileUtf8(L"Größe.ini"), error, 0));
}

// Started as "--hold-lock PATH EVENT": takes the lock, signals the event and ends holding it.
int holdLockAndEnd(const std::wstring& path, const std::wstring& event)
{
    // Exit code 3 marks a lock not taken and 4 an event not found. ExitProcess leaves the lock
    // unreleased, and the parent expects exit code 0.
    fileio::Error error;
    fileio::UpdateLock lock;
    if (!lock.acquire(wintest::utf8(path), error, 0))
        return 3;
    HANDLE held = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, event.c_str());
    if (!held)
        return 4;
    ::SetEvent(held);
    ::Sleep(1500);
    ::ExitProcess(0); // without releasing: the next waiter gets the lock all the same
}

// Another process holding the lock keeps this one out, and when it ends without releasing it
// the lock passes to the one waiting.
void updateLockBetweenProcesses()
{
    // The child takes the lock and signals, and this process's short attempt must fail. Its long
    // attempt succeeds after the child ends, about 1.5 s later, without releasing the lock.
    TestFolder folder;
    // The process id in the event name keeps parallel runs apart. The event is manual-reset and
    // starts unsignalled.
    const std::wstring event = L"Local\\brindle-test-held-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE held = ::CreateEventW(nullptr, TRUE, FALSE, event.c_str());
    CHECK(held != nullptr);
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The program and path are quoted so that spaces in them do not split the arguments.
    std::wstring line =
        L"\"" + std::wstring(self) + L"\" --hold-lock \"" + folder.file(L"Größe.ini") + L"\" " + event;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, hence the writable line.data(). If the child
    // cannot start, the rest of the test is skipped.
    if (!CHECK(::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)))
        return;
    // The event is set only once the child holds the lock.
    CHECK(::WaitForSingleObject(held, 30000) == WAIT_OBJECT_0);
    fileio::Error error;
    fileio::UpdateLock lock;
    CHECK(!lock.acquire(folder.fileUtf8(L"GRÖßE.INI"), error, 100));
    CHECK(contains(error.reason, "locked for too long"));
    CHECK(lock.acquire(folder.fileUtf8(L"GRÖßE.INI"), error, 30000));
    DWORD code = 0;
    CHECK(::WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0);
    ::GetExitCodeProcess(pi.hProcess, &code);
    CHECK_EQ(code, DWORD{0});
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(held);
}

// Work files whose maker is gone are swept; one that is still open stays.
void staleWorkFilesAreSwept()
{
    // A work file nobody has open is swept, while one held open stays, and a plain settings file
    // is left alone.
    TestFolder folder;
    CHECK(wintest::writeBytes(folder.file(L".brindle-work-1-0-0"), "left by a killed process"));
    // The handle shares only reading and not FILE_SHARE_DELETE, so the sweep cannot delete this
    // file while it is open.
    HANDLE open = ::CreateFileW(folder.file(L".brindle-work-2-0-0").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(open != INVALID_HANDLE_VALUE);
    CHECK(wintest::writeBytes(folder.file(L"Settings.ini"), "[S]\r\n"));
    fileio::removeStaleWorkFiles(folder.pathUtf8());
    CHECK(!wintest::exists(folder.file(L".brindle-work-1-0-0")));
    CHECK(wintest::exists(folder.file(L".brindle-work-2-0-0")));
    CHECK(wintest::exists(folder.file(L"Settings.ini")));
    ::CloseHandle(open);
}

} // namespace

// When started with --hold-lock and two more arguments, the program plays the lock holder for
// updateLockBetweenProcesses. Otherwise it runs every test in the list.
int main()
{
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (args && count == 4 && std::wstring(args[1]) == L"--hold-lock")
        return holdLockAndEnd(args[2], args[3]);
    ::LocalFree(args);
    return plaincheck::run({
        {"pathsSplitAndJoin", pathsSplitAndJoin},
        {"replaceWritesAndKeepsTheName", replaceWritesAndKeepsTheName},
        {"replaceRefusesWithAReason", replaceRefusesWithAReason},
        {"longPaths", longPaths},
        {"readsAndLooks", readsAndLooks},
        {"workFilesCommitOrLeaveNoTrace", workFilesCommitOrLeaveNoTrace},
        {"updateLockKeepsOthersOut", updateLockKeepsOthersOut},
        {"updateLockBetweenProcesses", updateLockBetweenProcesses},
        {"staleWorkFilesAreSwept", staleWorkFilesAreSwept},
    });
}
