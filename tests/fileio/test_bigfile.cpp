// SPDX-License-Identifier: GPL-3.0-or-later
// The durable-file services: the durable copy (also used for map backups), the work file that
// replaces its destination only when committed, and what a killed work leaves behind.

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "bigfile.h"
#include "testfolder.h"

using namespace brindle;
using namespace brindle::test;

// Every call of umask() in this program, the file services' included.
std::atomic<int> umaskCalls{0};

// This definition takes the place of the C library's umask for the whole program, so each call is
// counted before it goes on.
extern "C" mode_t umask(mode_t mask) noexcept
{
    ++umaskCalls;
    // The raw system call is used because calling ::umask here would call this same function again
    // without end.
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

// This is the services' step size as a qsizetype, so the rows can build sizes just under, at and
// past one step.
constexpr qsizetype kChunk = static_cast<qsizetype>(fileio::kChunkSize);

// The bytes are seeded, so the same seed gives the same bytes on every run. Different seeds keep a
// source distinct from an older destination.
QByteArray noise(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(size, '\0');
    for (auto& c : b)
        c = static_cast<char>(gen.generate() & 0xFF);
    return b;
}

std::string pathIn(const TestFolder& folder, const QString& name)
{
    return folder.file(name).toStdString();
}

// Hidden and system entries are listed so leftover dot files show up, and sorting by name fixes
// the order the comparisons expect.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Returns the permission bits, setuid, setgid and sticky included, or 0 when stat fails.
unsigned modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TestBigFile : public QObject
{
    Q_OBJECT

private slots:
    void durableCopy_data();
    void durableCopy();
    void durableCopyCancel_data();
    void durableCopyCancel();
    void durableCopyFailure_data();
    void durableCopyFailure();
    void workFileKeepsOldFile();
    void workFileNotCommittedLeavesNothing();
    void staleWorkFilesGoLiveOnesStay();
    void newFilesGetTheUmaskWhichNothingChanges();
};

// The sizes sit on both sides of a step boundary, plus an empty file. In the replace rows an older
// five-step destination already exists, larger than any source here, so the copy must also shrink
// it to the new length.
void TestBigFile::durableCopy_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("replace"); // an older destination exists
    QTest::newRow("empty") << qsizetype(0) << false;
    QTest::newRow("one byte over an older copy") << qsizetype(1) << true;
    QTest::newRow("one step less one byte") << kChunk - 1 << false;
    QTest::newRow("one step") << kChunk << true;
    QTest::newRow("three steps and a bit, over an older copy") << 3 * kChunk + 5 << true;
}

void TestBigFile::durableCopy()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, replace);
    TestFolder folder;
    const QByteArray data = noise(size, 1);
    folder.writeFile("map.bin", data);
    // The source gets mode 0640, and the copy is checked later to have the same mode.
    QVERIFY(::chmod(folder.file("map.bin").toLocal8Bit().constData(), 0640) == 0);
    QDir(folder.path()).mkdir("Resources");
    if (replace)
        folder.writeFile("Resources/MapBackup.bak", noise(5 * kChunk, 2));

    // Every progress report is recorded, and returning true lets the copy go on.
    QList<QPair<quint64, quint64>> calls;
    auto r = fileio::durableCopy(pathIn(folder, "map.bin"), pathIn(folder, "Resources/MapBackup.bak"),
                                 [&](std::uint64_t done, std::uint64_t total) {
                                     calls.append({done, total});
                                     return true;
                                 });
    QVERIFY2(r.ok(), r.error.reason.c_str());
    QCOMPARE(folder.readFile("Resources/MapBackup.bak"), data);
    QCOMPARE(modeOf(folder.file("Resources/MapBackup.bak")), 0640u);
    // Only the backup remains in Resources, which shows that no temporary file was left behind.
    QCOMPARE(entries(folder.file("Resources")), QStringList({"MapBackup.bak"}));
    QVERIFY(!calls.isEmpty());
    // Reported progress never goes down, and the last report is the full size twice, for example
    // (0, 0) in the empty row. So there is at least one report even when there is nothing to copy.
    for (qsizetype i = 1; i < calls.size(); ++i)
        QVERIFY(calls[i].first >= calls[i - 1].first);
    QCOMPARE(calls.last(), qMakePair(quint64(size), quint64(size)));
}

void TestBigFile::durableCopyCancel_data()
{
    QTest::addColumn<quint64>("cancelAfter"); // bytes
    QTest::addColumn<bool>("replace");
    QTest::newRow("before the first byte, new copy") << quint64(0) << false;
    QTest::newRow("before the first byte, older copy") << quint64(0) << true;
    QTest::newRow("after two steps, new copy") << quint64(2 * kChunk) << false;
    QTest::newRow("after two steps, older copy") << quint64(2 * kChunk) << true;
}

// The callback stops the copy once done reaches cancelAfter; with 0, the first report cancels it.
// The destination must then be exactly as before: either the older copy with its own inode, or no
// file at all.
void TestBigFile::durableCopyCancel()
{
    QFETCH(quint64, cancelAfter);
    QFETCH(bool, replace);
    TestFolder folder;
    folder.writeFile("map.bin", noise(5 * kChunk, 3));
    const QByteArray older = "an older backup";
    if (replace)
        folder.writeFile("backup.bak", older);
    // This inode is taken before the copy. If it matches the one taken after, the destination was
    // not exchanged for another file.
    const auto inode = inodeOf(folder.file("backup.bak"));
    auto r = fileio::durableCopy(pathIn(folder, "map.bin"), pathIn(folder, "backup.bak"),
                                 [&](std::uint64_t done, std::uint64_t) { return done < cancelAfter; });
    QCOMPARE(r.outcome, fileio::Outcome::Cancelled);
    QCOMPARE(inodeOf(folder.file("backup.bak")), inode);
    QCOMPARE(folder.readFile("backup.bak"), replace ? older : QByteArray());
    QCOMPARE(entries(folder.path()),
             replace ? QStringList({"backup.bak", "map.bin"}) : QStringList({"map.bin"}));
}

// Each row points the copy at a source or destination that is missing or is a folder. All the
// files set up below must survive the failure.
void TestBigFile::durableCopyFailure_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::newRow("source missing") << "missing.bin"
                                    << "backup.bak";
    QTest::newRow("source is a folder") << "folder"
                                        << "backup.bak";
    QTest::newRow("destination's folder missing") << "map.bin"
                                                  << "nowhere/backup.bak";
    QTest::newRow("destination is a folder") << "map.bin"
                                             << "folder";
}

// Besides Failed and a reason, nothing may change: backup.bak keeps its bytes, the folder stays an
// empty folder, and no other entry appears.
void TestBigFile::durableCopyFailure()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    TestFolder folder;
    folder.writeFile("map.bin", noise(kChunk + 1, 4));
    folder.writeFile("backup.bak", "older");
    QDir(folder.path()).mkdir("folder");
    auto r = fileio::durableCopy(pathIn(folder, source), pathIn(folder, destination));
    QCOMPARE(r.outcome, fileio::Outcome::Failed);
    QVERIFY(!r.error.reason.empty());
    QCOMPARE(folder.readFile("backup.bak"), QByteArray("older"));
    QVERIFY(QFileInfo(folder.file("folder")).isDir());
    QCOMPARE(entries(folder.path()), QStringList({"backup.bak", "folder", "map.bin"}));
    QCOMPARE(entries(folder.file("folder")), QStringList());
}

// copyFrom fills the work file with the old map, writeAt overwrites its first three bytes, and
// append adds one more byte. So "old map" becomes "new map!", 8 bytes, while map.bin is left alone
// until the commit.
void TestBigFile::workFileKeepsOldFile()
{
    TestFolder folder;
    folder.writeFile("map.bin", "old map");
    folder.writeFile("safety.map", "older safety copy");
    const auto inode = inodeOf(folder.file("map.bin"));
    fileio::InputFile in;
    fileio::Error error;
    QVERIFY(in.open(pathIn(folder, "map.bin"), error));
    fileio::WorkFile work;
    QVERIFY(work.create(pathIn(folder, "map.bin"), error));
    QVERIFY(work.copyFrom(in).ok());
    QVERIFY(work.writeAt(0, "new", 3, error));
    QVERIFY(work.append("!", 1, error));
    QCOMPARE(work.size(), quint64(8));
    QCOMPARE(folder.readFile("map.bin"), QByteArray("old map")); // untouched until the commit
    // The commit puts the work file in place and, given a second path, moves the old file there,
    // over the older safety copy.
    QVERIFY2(work.commit(error, pathIn(folder, "safety.map")), error.reason.c_str());
    QCOMPARE(folder.readFile("map.bin"), QByteArray("new map!"));
    QCOMPARE(folder.readFile("safety.map"), QByteArray("old map"));
    // The safety copy has the old map.bin's inode, so the old file was renamed into place rather
    // than copied.
    QCOMPARE(inodeOf(folder.file("safety.map")), inode);
    QCOMPARE(entries(folder.path()), QStringList({"map.bin", "safety.map"}));
}

// A work file that is destroyed without a commit, or discarded, removes itself and leaves the
// destination as it was.
void TestBigFile::workFileNotCommittedLeavesNothing()
{
    TestFolder folder;
    folder.writeFile("map.bin", "old map");
    fileio::Error error;
    {
        fileio::WorkFile work;
        QVERIFY(work.create(pathIn(folder, "map.bin"), error));
        QVERIFY(work.append("half", 4, error));
        QCOMPARE(folder.readFile("map.bin"), QByteArray("old map"));
    }
    QCOMPARE(entries(folder.path()), QStringList({"map.bin"}));
    QCOMPARE(folder.readFile("map.bin"), QByteArray("old map"));
    fileio::WorkFile work;
    QVERIFY(work.create(pathIn(folder, "map.bin"), error));
    work.discard();
    QCOMPARE(entries(folder.path()), QStringList({"map.bin"}));
}

// A work file whose maker still holds its flock stays. One that nobody holds is removed by the
// sweep during the first create, and someone else's hidden file is never touched.
void TestBigFile::staleWorkFilesGoLiveOnesStay()
{
    TestFolder folder;
    folder.writeFile(".brindle-work-0123456789abcdef", "left by a killed process");
    folder.writeFile(".brindle-work-fedcba9876543210", "being written");
    folder.writeFile(".map.bin.Ab12Cd", "someone else's hidden file");
    folder.writeFile("map.bin", "map");
    // The maker of a live work file holds its lock, through a descriptor of its own.
    const int live = ::open(pathIn(folder, ".brindle-work-fedcba9876543210").c_str(), O_RDONLY | O_CLOEXEC);
    QVERIFY(live >= 0);
    QVERIFY(::flock(live, LOCK_EX) == 0);

    fileio::Error error;
    fileio::WorkFile work; // the first work file of this process in the folder sweeps it
    QVERIFY2(work.create(pathIn(folder, "map.bin"), error), error.reason.c_str());
    QVERIFY(work.append("new map", 7, error));
    QVERIFY2(work.commit(error), error.reason.c_str());
    ::close(live);

    QCOMPARE(entries(folder.path()),
             QStringList({".brindle-work-fedcba9876543210", ".map.bin.Ab12Cd", "map.bin"}));
    QCOMPARE(folder.readFile("map.bin"), QByteArray("new map"));
    fileio::removeStaleWorkFiles(folder.stdPath()); // its maker is gone now
    QCOMPARE(entries(folder.path()), QStringList({".map.bin.Ab12Cd", "map.bin"}));
}

// A umask of 027 clears group write and all bits for others. So a file asked for with mode 0666
// comes out as 0640, the mode checked at the end.
void TestBigFile::newFilesGetTheUmaskWhichNothingChanges()
{
    TestFolder folder;
    const mode_t before = ::umask(027);
    // Counting starts only after the test's own umask call.
    umaskCalls = 0;
    // Another thread making files meanwhile would see any change of the umask, however brief.
    fileio::Error error;
    QVERIFY(fileio::replaceFileAtomically(pathIn(folder, "new.ini"), std::string_view("x"), error));
    fileio::WorkFile work;
    QVERIFY(work.create(pathIn(folder, "new.map"), error));
    QVERIFY(work.append("map", 3, error));
    QVERIFY(work.commit(error));
    // Neither the atomic replace nor the work file called umask.
    QCOMPARE(umaskCalls.load(), 0);
    ::umask(before);
    // The kernel applied the umask to the new files.
    for (const char* name : {"new.ini", "new.map"}) {
        struct stat st;
        QVERIFY(::stat(pathIn(folder, name).c_str(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }
}

QTEST_GUILESS_MAIN(TestBigFile)
#include "test_bigfile.moc"
