// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files and program folders as a hostile (or merely unusual) user sets them up: each
// row says what must happen to a read and a write, and what the file holds afterwards.

#include <QTest>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fileio.h"
#include "modINI.h"
#include "profilestore.h"
#include "testfolder.h"

using namespace brindle;

namespace {

// Each value picks one setup that hostileFiles builds before the child process reads and writes;
// every row of hostileFiles_data names exactly one of them.
enum class Shape
{
    Sparse2GB,
    UnclosedSections,
    Symlink,
    DanglingLink,
    DanglingLinkNoFolder,
    ReadOnly,
    OtherUsersFile,
    BackslashFolder,
    NonUtf8Folder,
};

// 2 << 30 is 2,147,483,648 bytes; ftruncate gives the sparse row's file this size, and the same
// value is the size it must still have afterwards.
constexpr std::int64_t kTwoGB = 2ll << 30;

// What one read of A/a and one write of A/a=new did, as seen by the store's caller.
struct Outcome
{
    std::string value;
    // Each counter counts calls of its failure handler, and each reason keeps the reason from the
    // last such call, so a row that expects one failure compares the count with 1.
    int readFailures = 0, writeFailures = 0;
    std::string readReason, writeReason;
};

std::string rawPath(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

// True only when a single write took every byte and close succeeded. An existing file is truncated
// but keeps its mode, because the 0644 given to open applies only when the file is created.
bool writeRaw(const std::string& path, const QByteArray& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// A file that cannot be opened reads as "<missing>", which is why rows spell an absent file's
// expected bytes that way.
QByteArray readRaw(const std::string& path)
{
    QByteArray out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

// Runs the read and the write in a child process (as user nobody when `unprivileged` and the
// tests run as root), so that permissions mean something and the parent's store stays clean.
Outcome readAndWrite(const std::string& programFolder, bool unprivileged)
{
    // The pipe carries the child's report back to the parent; nothing else crosses from the child
    // to the parent.
    int fds[2];
    if (::pipe(fds) != 0)
        qFatal("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // setgid has to come before setuid, since after giving up root the group can no longer be
        // changed; a failure exits with 90, and the parent then stops the run.
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(90);
        Outcome o;
        // The store is set up inside the child, so its program folder, subscriptions and cached
        // state end with the child and never reach the parent's later rows.
        settings::setProgramFolder(programFolder);
        // The two subscriptions are kept in locals so that both handlers stay registered through
        // ReadINI and WriteINI below.
        const auto reads = settings::onReadFailure([&o](const settings::ProfileFailure& f) {
            ++o.readFailures;
            o.readReason = f.reason;
        });
        const auto writes = settings::onWriteFailure([&o](const settings::ProfileFailure& f) {
            ++o.writeFailures;
            o.writeReason = f.reason;
        });
        o.value = ReadINI("A", "a", "Settings.ini", 64, "");
        WriteINI("A", "a", "new", "Settings.ini", "");
        // The five fields are joined by NUL bytes in a fixed order: value, read count, write
        // count, read reason, write reason; the parent splits them in that order.
        const std::string report = o.value + '\0' + std::to_string(o.readFailures) + '\0' +
                                   std::to_string(o.writeFailures) + '\0' + o.readReason + '\0' +
                                   o.writeReason;
        // _exit leaves the child without running the parent's exit handlers or test cleanup; 91
        // marks a report that was not written whole.
        const bool sent = ::write(fds[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(sent ? 0 : 91);
    }
    ::close(fds[1]);
    // The parent closes its write end so that the read loop sees end-of-file once the child's copy
    // closes at exit.
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that was killed or exited with any code but 0 (90, 91, or a crash) aborts the whole
    // test run instead of failing one row.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the child process failed (status %d)", status);
    std::vector<std::string> parts;
    // Splits at each NUL and keeps the text after the last one: "1\0" "0\0" "0\0" "\0" gives "1",
    // "0", "0", "" and "", which is five parts.
    for (std::size_t b = 0;;) {
        const std::size_t e = report.find('\0', b);
        parts.push_back(report.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos)
            break;
        b = e + 1;
    }
    if (parts.size() != 5)
        qFatal("unexpected report from the child");
    return {parts[0], std::stoi(parts[1]), std::stoi(parts[2]), parts[3], parts[4]};
}

// Names beginning with "." in the folder: a temporary file the store left behind.
QStringList hiddenEntries(const std::string& folder)
{
    QStringList out;
    // A folder that cannot be opened gives an empty list, and "." and ".." are always skipped.
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.append(QString::fromLocal8Bit(e->d_name));
        ::closedir(d);
    }
    return out;
}

// Removes what a row created with names Qt may not be able to spell.
void removeRaw(const std::string& path)
{
    // lstat does not follow a link, so a link is unlinked itself. A folder is emptied of the three
    // names the rows create before rmdir, which fails quietly if anything else is left.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        for (const char* name : {"Settings.ini", "real.ini", "new.ini"})
            ::unlink(rawPath(path, name).c_str());
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

} // namespace

// Registers Shape with Qt's type system so that QTest can use it as a column type.
Q_DECLARE_METATYPE(Shape)

class TestHostileFiles : public QObject
{
    Q_OBJECT
private slots:
    void hostileFiles_data();
    void hostileFiles();
    void executableFolderIsTheProgramsNotTheCurrentOne();
};

// clang-format off
void TestHostileFiles::hostileFiles_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QByteArray>("before");    // of the file the row is about
    QTest::addColumn<QString>("readValue");    // what ReadINI("A", "a") gives
    QTest::addColumn<bool>("readFails");       // the read-failure handler is called (once)
    QTest::addColumn<bool>("writeFails");      // the write-failure handler is called (once)
    QTest::addColumn<QString>("reasonHas");    // the reported reason holds these words
    QTest::addColumn<QByteArray>("after");     // the file's bytes after WriteINI("A", "a", "new")

    // Every line of unclosed lacks its closing bracket. It comes before plain, so section A still
    // follows, and after the write only the line a=1 may differ.
    const QByteArray plain = "[A]\r\na=1\r\n", written = "[A]\r\na=new\r\n";
    QByteArray unclosed;
    for (int i = 1; i <= 100000; ++i)
        unclosed += "[section" + QByteArray::number(i) + "\r\n";
    // Both handlers must fire and the read's reason must name the size. The "after" bytes are not
    // compared for this row; stat checks the file instead.
    QTest::addRow("sparse 2 GB file: refused, never rewritten")
        << Shape::Sparse2GB << QByteArray() << "" << true << true << "2.0 GB" << QByteArray("<2 GB, sparse>");
    QTest::addRow("100,000 unclosed section lines: opened as it is")
        << Shape::UnclosedSections << unclosed + plain << "1" << false << false << "" << unclosed + written;
    QTest::addRow("symlink: the target is written, the link stays")
        << Shape::Symlink << plain << "1" << false << false << "" << written;
    // The link's target does not exist yet, so the write must create it through the link.
    QTest::addRow("dangling link: the target is created, the link stays")
        << Shape::DanglingLink << QByteArray("<missing>") << "" << false << false << "" << written;
    // The folder named nowhere is never created, so the link points into a folder that is not
    // there.
    QTest::addRow("dangling link into a missing folder: write refused")
        << Shape::DanglingLinkNoFolder << QByteArray("<missing>") << "" << false << true
        << "folder that does not exist" << QByteArray("<missing>");
    QTest::addRow("read-only file: not replaced")
        << Shape::ReadOnly << plain << "1" << false << true << "read-only" << plain;
    // The folder is left writable by everyone, so only the file's owner and mode can keep user
    // nobody from replacing it.
    QTest::addRow("root's file in a folder anyone may write, as nobody: not replaced")
        << Shape::OtherUsersFile << plain << "1" << false << true << "permission denied" << plain;
    QTest::addRow("program folder with a backslash: used as it is")
        << Shape::BackslashFolder << plain << "1" << false << false << "" << written;
    QTest::addRow("program folder that is not UTF-8: used as it is")
        << Shape::NonUtf8Folder << plain << "1" << false << false << "" << written;
}
// clang-format on

void TestHostileFiles::hostileFiles()
{
    QFETCH(Shape, shape);
    QFETCH(QByteArray, before);
    QFETCH(QString, readValue);
    QFETCH(bool, readFails);
    QFETCH(bool, writeFails);
    QFETCH(QString, reasonHas);
    QFETCH(QByteArray, after);

    test::TestFolder folder;
    const std::string root = folder.stdPath();
    std::string programFolder = root;
    std::string file = rawPath(root, "Settings.ini"); // the file the row is about
    std::string link;                                 // Settings.ini when it is a link
    std::string decoy;                                // a file that must stay untouched
    std::string extra;                                // removed at the end
    bool unprivileged = false;

    switch (shape) {
    case Shape::Sparse2GB: {
        // ftruncate sets the size without writing any data, so the file takes almost no blocks. A
        // store that filled it in or rewrote it would show up in st_blocks, the time or the inode.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(::ftruncate(fd, kTwoGB) == 0);
        ::close(fd);
        break;
    }
    case Shape::Symlink:
    case Shape::DanglingLink:
    case Shape::DanglingLinkNoFolder:
        QVERIFY(::mkdir(rawPath(root, "dotfiles").c_str(), 0755) == 0);
        extra = rawPath(root, "dotfiles");
        link = file;
        // From here on, file names the link's target and link keeps the path of Settings.ini.
        file = rawPath(root, shape == Shape::DanglingLinkNoFolder ? "nowhere/new.ini"
                             : shape == Shape::Symlink            ? "dotfiles/real.ini"
                                                                  : "dotfiles/new.ini");
        // A relative link, as dotfile managers make them.
        QVERIFY(::symlink(file.substr(root.size() + 1).c_str(), link.c_str()) == 0);
        // Only the plain symlink row gets a target with content; both dangling rows leave it
        // missing.
        if (shape == Shape::Symlink)
            QVERIFY(writeRaw(file, before));
        break;
    case Shape::ReadOnly:
        QVERIFY(writeRaw(file, before));
        QVERIFY(::chmod(file.c_str(), 0444) == 0);
        break;
    case Shape::OtherUsersFile:
        // Running as someone other than root, the file would belong to the test's own user, and
        // user nobody would not be another user finding it.
        if (::geteuid() != 0)
            QSKIP("needs root, to own the file that user nobody then finds");
        QVERIFY(writeRaw(file, before));
        // With the folder open to all, a store that writes a temporary file and renames it could
        // still replace the file, so the check shows it does not.
        QVERIFY(::chmod(root.c_str(), 0777) == 0);
        unprivileged = true;
        break;
    case Shape::BackslashFolder:
    case Shape::NonUtf8Folder: {
        // The second name holds bytes that are not valid UTF-8, so any conversion of the folder
        // name to text and back would change it.
        const std::string name = shape == Shape::BackslashFolder ? "my\\tools" : "M\xe4p T\xf6\xf6ls";
        programFolder = rawPath(root, name);
        QVERIFY(::mkdir(programFolder.c_str(), 0755) == 0);
        extra = programFolder;
        file = rawPath(programFolder, "Settings.ini");
        QVERIFY(writeRaw(file, before));
        // Where the file would be if the folder's name were mangled, or the current folder used.
        if (shape == Shape::BackslashFolder) {
            // If the backslash were turned into a folder separator, the store would find this file
            // instead of the real one.
            QVERIFY(::mkdir(rawPath(root, "my").c_str(), 0755) == 0 &&
                    ::mkdir(rawPath(root, "my/tools").c_str(), 0755) == 0);
            decoy = rawPath(root, "my/tools/Settings.ini");
        } else {
            // The current folder is moved to root so that a store using the current folder instead
            // of the program folder would hit the decoy.
            decoy = rawPath(root, "Settings.ini");
            QVERIFY(::chdir(root.c_str()) == 0);
        }
        QVERIFY(writeRaw(decoy, before));
        break;
    }
    case Shape::UnclosedSections:
        QVERIFY(writeRaw(file, before));
        break;
    }
    // For rows whose file does not exist yet, stat fails and old stays zeroed; old is only
    // compared in rows where the file exists.
    struct stat old
    {
    };
    ::stat(file.c_str(), &old);

    const Outcome o = readAndWrite(programFolder, unprivileged);

    QCOMPARE(QString::fromStdString(o.value), readValue);
    QCOMPARE(o.readFailures, readFails ? 1 : 0);
    QCOMPARE(o.writeFailures, writeFails ? 1 : 0);
    // Rows whose read fails check the read's reason, and all other rows check the write's reason;
    // an empty reasonHas is contained in any reason.
    const std::string reason = readFails ? o.readReason : o.writeReason;
    QVERIFY2(QString::fromStdString(reason).contains(reasonHas), reason.c_str());

    struct stat now
    {
    };
    if (shape == Shape::Sparse2GB) {
        QVERIFY(::stat(file.c_str(), &now) == 0);
        QCOMPARE(now.st_size, off_t(kTwoGB));
        // st_blocks counts 512-byte units, so fewer than 2048 means under 1 MiB is allocated.
        // Together with the unchanged nanoseconds of the modification time and the same inode,
        // this shows the file was neither filled nor replaced.
        QVERIFY2(now.st_blocks < 2048, "the file was filled in");
        QCOMPARE(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
        QCOMPARE(now.st_ino, old.st_ino);
    } else {
        // For link rows file is the target, so this compares the bytes that were written through
        // the link.
        QCOMPARE(readRaw(file), after);
    }
    if (!link.empty()) {
        struct stat ls
        {
        };
        // lstat looks at Settings.ini itself: a store that replaced the link with a regular file
        // would fail here.
        QVERIFY(::lstat(link.c_str(), &ls) == 0);
        QVERIFY2(S_ISLNK(ls.st_mode), "the link was replaced");
    }
    // The same mode, owner and inode show the refused write did not swap in a new file by any
    // route.
    if (shape == Shape::ReadOnly || shape == Shape::OtherUsersFile) {
        QVERIFY(::stat(file.c_str(), &now) == 0);
        QCOMPARE(now.st_mode, old.st_mode);
        QCOMPARE(now.st_uid, old.st_uid);
        QCOMPARE(now.st_ino, old.st_ino);
    }
    // Only the decoy rows set decoy; its bytes must still equal the ones the row began with.
    if (!decoy.empty())
        QCOMPARE(readRaw(decoy), before);
    // No temporary file is left behind anywhere the write may have worked.
    for (const std::string& dir : {root, extra})
        if (!dir.empty())
            QCOMPARE(hiddenEntries(dir), QStringList());

    // The decoy goes first, so my/tools and then my are empty when rmdir reaches them.
    if (!decoy.empty())
        ::unlink(decoy.c_str());
    if (shape == Shape::BackslashFolder) {
        ::rmdir(rawPath(root, "my/tools").c_str());
        ::rmdir(rawPath(root, "my").c_str());
    }
    if (!extra.empty())
        removeRaw(extra);
    ::chmod(file.c_str(), 0644);
    // Returns from the folder that the non-UTF-8 row changed into, so the next row does not start
    // inside a test folder.
    QVERIFY(::chdir("/") == 0);
}

void TestHostileFiles::executableFolderIsTheProgramsNotTheCurrentOne()
{
    test::TestFolder elsewhere;
    // Changing into an unrelated folder first means an answer taken from the current folder would
    // fail both checks below.
    QVERIFY(::chdir(elsewhere.stdPath().c_str()) == 0);
    fileio::Error error;
    const std::optional<std::string> folder = fileio::executableFolder(error);
    QVERIFY2(folder.has_value(), error.reason.c_str());
    // This test program lies in tests/settings of the build tree.
    QVERIFY(::access(rawPath(*folder, "test_hostilefiles").c_str(), X_OK) == 0);
    QVERIFY(*folder != elsewhere.stdPath());
    QVERIFY(::chdir("/") == 0);
}

// Runs the tests without creating any Qt application object.
QTEST_APPLESS_MAIN(TestHostileFiles)
#include "test_hostilefiles.moc"
