// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's copy and delete on real files: a replace asks first, a replaced or deleted file goes
// to the trash, and a copy that fails or is cancelled leaves the destination as it was.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

#include "fakeplatform.h"
#include "filecopy.h"
#include "privatetrash.h"
#include "programfolder.h"
#include "qtservices.h"

using namespace brindle;
using brindle::test::FakeDialogs;
using brindle::test::PrivateTrash;
using brindle::test::ProgramFolder;
using Flag = ShellFileRequest::Flag;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares the same as an
// empty one; the expected contents in these tests are never empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each byte is drawn from 0 to 255, so a copy that is cut short, shifted or mixed up shows as a
// mismatch in a byte-for-byte compare.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Fills the request in the order operation, source, destination, flags, the same order the delete
// test spells out by hand.
ShellFileRequest copyRequest(const QString& from, const QString& to, ShellFileRequest::Flags flags)
{
    return {ShellFileRequest::Operation::Copy, from, to, flags};
}

// Everything in the folder, hidden files included: a leftover temporary file shows here.
QStringList filesIn(const QString& folder)
{
    // QDir::System also lists FIFOs and other special files, so the pipe in pipesAreLeftAlone
    // shows up here. Sorting by name keeps each compare with a fixed list stable.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Files may grow to `bytes` at most while the object lives; beyond, writes fail (EFBIG).
class FileSizeLimit
{
public:
    // Only the soft limit changes; the hard limit is copied from the old one. With SIGXFSZ
    // ignored, a write past the limit fails with EFBIG and the test keeps running. For example, a
    // 256 KiB limit on a 1 MiB copy fails after the first 256 KiB.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts both the soft and hard limits back as they were before construction.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

} // namespace

// QTest runs the private slots in the order they are declared. Each slot ending in _data supplies
// the rows for the slot of the same name without it.
class TestShellCopy : public QObject
{
    Q_OBJECT
private slots:
    void replaceAsks_data();
    void replaceAsks();
    void newFileIsNotAsked();
    void replacedFileGoesToTrash();
    void deletedFileGoesToTrash();
    void failureLeavesDestination_data();
    void failureLeavesDestination();
    void cancelLeavesDestination();
    void cancelledJobLeavesDestination();
    void pipesAreLeftAlone_data();
    void pipesAreLeftAlone();
    void sourceChangedWhileCopied_data();
    void sourceChangedWhileCopied();
    void replacedBackupIsNeverMissing();
    void reportsOnALaterTurn_data();
    void reportsOnALaterTurn();
};

void TestShellCopy::replaceAsks_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::addRow("yes replaces") << Answer::Yes << true;
    QTest::addRow("no keeps the old file") << Answer::No << false;
}

// The backup already exists and NoConfirmation is not set, so exactly one Yes/No question is
// expected. Yes puts the 300 KiB of new bytes in place and the old backup in the trash. No reports
// not done and leaves the file and the trash untouched.
void TestShellCopy::replaceAsks()
{
    QFETCH(Answer, answer);
    QFETCH(bool, replaced);
    PrivateTrash trash;
    ProgramFolder folder;
    const QByteArray fresh = randomBytes(300 * 1024);
    folder.write("maps/new map.map", fresh, false);
    folder.write("backup/Map Backup.bak", "the previous backup", false);

    FakeDialogs dialogs;
    // The one queued answer is used for the one question the test expects.
    dialogs.messageAnswers << answer;
    QtServices services(dialogs);
    const bool done =
        test::runToEnd(services.shellFileOperation(nullptr, copyRequest(folder.file("maps/new map.map"),
                                                                        folder.file("backup/Map Backup.bak"),
                                                                        Flag::AllowUndo)))
            .ok;

    QCOMPARE(done, replaced);
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY(dialogs.messages[0].message.buttons == Buttons::YesNo);
    QVERIFY(dialogs.messages[0].message.text.contains(folder.file("backup/Map Backup.bak")));
    QCOMPARE(readAll(folder.file("backup/Map Backup.bak")),
             replaced ? fresh : QByteArray("the previous backup"));
    // In both rows nothing is left beside the backup, such as a half-written copy.
    QCOMPARE(filesIn(folder.file("backup")), QStringList{"Map Backup.bak"});
    QCOMPARE(trash.names(), replaced ? QStringList{"Map Backup.bak"} : QStringList{});
}

// The destination does not exist yet and no flags are given, and still no dialog of any kind may
// appear.
void TestShellCopy::newFileIsNotAsked()
{
    ProgramFolder folder;
    folder.write("maps/a.map", "map bytes", false);
    FakeDialogs dialogs;
    QtServices services(dialogs);
    QVERIFY(test::runToEnd(services.shellFileOperation(nullptr, copyRequest(folder.file("maps/a.map"),
                                                                            folder.file("maps/b.map"), {})))
                .ok);
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(readAll(folder.file("maps/b.map")), QByteArray("map bytes"));
}

// NoConfirmation removes the question that replaceAsks expects. AllowUndo moves the replaced
// backup to the trash instead of losing it.
void TestShellCopy::replacedFileGoesToTrash()
{
    PrivateTrash trash;
    ProgramFolder folder;
    folder.write("maps/ascension.map", "modded map", false);
    folder.write("Resources/MapBackup.bak", "older backup", false);

    FakeDialogs dialogs;
    QtServices services(dialogs);
    QVERIFY(test::runToEnd(
                services.shellFileOperation(nullptr, copyRequest(folder.file("maps/ascension.map"),
                                                                 folder.file("Resources/MapBackup.bak"),
                                                                 Flag::AllowUndo | Flag::NoConfirmation)))
                .ok);
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(readAll(folder.file("Resources/MapBackup.bak")), QByteArray("modded map"));
    QCOMPARE(readAll(trash.file("MapBackup.bak")), QByteArray("older backup"));
    // The trash's record says where it came from, so the desktop can put it back.
    QVERIFY(readAll(trash.info("MapBackup.bak")).contains("MapBackup.bak"));
}

// Only AllowUndo is set, so the delete asks once. The queued Yes lets it go ahead, and the file
// ends up in the trash with the same bytes.
void TestShellCopy::deletedFileGoesToTrash()
{
    PrivateTrash trash;
    ProgramFolder folder;
    folder.write("Settings.bak", "[Options]\r\n", false);

    FakeDialogs dialogs;
    dialogs.messageAnswers << Answer::Yes;
    QtServices services(dialogs);
    QVERIFY(test::runToEnd(
                services.shellFileOperation(
                    nullptr,
                    {ShellFileRequest::Operation::Delete, folder.file("Settings.bak"), {}, Flag::AllowUndo}))
                .ok);
    QCOMPARE(dialogs.messages.size(), 1); // asked before deleting
    QVERIFY(!QFile::exists(folder.file("Settings.bak")));
    QCOMPARE(readAll(trash.file("Settings.bak")), QByteArray("[Options]\r\n"));
}

void TestShellCopy::failureLeavesDestination_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("write fails halfway") << "limit";
    QTest::addRow("missing source") << "missing";
    QTest::addRow("onto itself") << "self";
    QTest::addRow("destination folder is read-only") << "readonly";
}

// Every row must end the same way: not done, one Critical message answered Ok, the old 10 KiB
// backup unchanged byte for byte, no extra file beside it, and an empty trash.
void TestShellCopy::failureLeavesDestination()
{
    QFETCH(QString, how);
    PrivateTrash trash;
    ProgramFolder folder;
    const QByteArray old = randomBytes(10 * 1024);
    folder.write("maps/map.map", randomBytes(1024 * 1024), false);
    folder.write("Resources/MapBackup.bak", old, false);
    QString from = folder.file("maps/map.map");
    // "missing" points the source at a file that was never written. "self" copies the backup onto
    // itself. "readonly" takes write permission off the destination folder.
    if (how == u"missing")
        from = folder.file("maps/gone.map");
    else if (how == u"self")
        from = folder.file("Resources/MapBackup.bak");
    else if (how == u"readonly")
        QVERIFY(QFile::setPermissions(folder.file("Resources"), QFile::ReadOwner | QFile::ExeOwner));
    // A process with effective uid 0 ignores folder write permission, so this row would not fail
    // as root.
    if (how == u"readonly" && ::geteuid() == 0)
        QSKIP("root may write into read-only folders");

    FakeDialogs dialogs;
    dialogs.messageAnswers << Answer::Ok; // the failure
    QtServices services(dialogs);
    bool done = true;
    {
        // The limit lives only inside this block, so the checks that follow and later file writes
        // are not capped. Of the 1 MiB source, 256 KiB fit before the write fails.
        std::optional<FileSizeLimit> limit;
        if (how == u"limit")
            limit.emplace(256 * 1024);
        done = test::runToEnd(services.shellFileOperation(
                                  nullptr, copyRequest(from, folder.file("Resources/MapBackup.bak"),
                                                       Flag::AllowUndo | Flag::NoConfirmation)))
                   .ok;
    }
    // Gives Resources its write permission back even for the other rows, so removing the folder
    // afterwards is not blocked.
    QFile::setPermissions(folder.file("Resources"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(!done);
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY(dialogs.messages[0].message.icon == Icon::Critical);
    QVERIFY(!dialogs.messages[0].message.text.isEmpty());
    QCOMPARE(readAll(folder.file("Resources/MapBackup.bak")), old);
    QCOMPARE(filesIn(folder.file("Resources")), QStringList{"MapBackup.bak"});
    QVERIFY(trash.names().isEmpty());
}

// The copy is cancelled by pressing the progress window's button. The old backup must stay as it
// was, with no leftover file and nothing in the trash.
void TestShellCopy::cancelLeavesDestination()
{
    PrivateTrash trash;
    ProgramFolder folder;
    // Large enough that the copy is still going when Cancel comes; sparse, so it costs no disk.
    folder.write("maps/huge.map", {}, false);
    // 1 << 30 is 1 GiB. The resize only extends the file without writing data.
    QVERIFY(QFile::resize(folder.file("maps/huge.map"), qint64(1) << 30));
    folder.write("Resources/MapBackup.bak", "the backup before", false);

    FakeDialogs dialogs;
    QtServices services(dialogs);
    bool sawProgress = false;
    // A zero-delay timer fires only once an event loop runs. The test requires that the progress
    // dialog already exists at that point, which sawProgress checks.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
                sawProgress = true;
                // Its Cancel button, as the user would press it once the window shows.
                const QList<QPushButton*> buttons = progress->findChildren<QPushButton*>();
                // The dialog must have exactly one push button, so the click cannot hit anything
                // but Cancel.
                QCOMPARE(buttons.size(), 1);
                buttons.front()->click();
            }
    });
    const bool done = test::runToEnd(services.shellFileOperation(
                                         nullptr, copyRequest(folder.file("maps/huge.map"),
                                                              folder.file("Resources/MapBackup.bak"),
                                                              Flag::AllowUndo | Flag::NoConfirmation)))
                          .ok;
    QVERIFY(sawProgress);
    QVERIFY(!done);
    QVERIFY(dialogs.messages.isEmpty()); // the user cancelled: nothing to report
    QCOMPARE(readAll(folder.file("Resources/MapBackup.bak")), QByteArray("the backup before"));
    QCOMPARE(filesIn(folder.file("Resources")), QStringList{"MapBackup.bak"});
    QVERIFY(trash.names().isEmpty());
}

// Uses the background copy job directly, with no dialogs. It is cancelled at once, and the result
// must say cancelled and not ok while the destination keeps "before".
void TestShellCopy::cancelledJobLeavesDestination()
{
    ProgramFolder folder;
    folder.write("maps/huge.map", {}, false);
    QVERIFY(QFile::resize(folder.file("maps/huge.map"), qint64(1) << 30));
    folder.write("Resources/Recently_PPFed_Map.map", "before", false);

    FakeDialogs dialogs;
    std::unique_ptr<FileJob> job =
        copyInBackground(folder.file("maps/huge.map"), folder.file("Resources/Recently_PPFed_Map.map"));
    std::optional<FileResult> result;
    // The handler is connected before cancel() is called, so a finished signal caused by the
    // cancel is not missed.
    connect(job.get(), &FileJob::finished, this, [&](const FileResult& r) { result = r; });
    job->cancel();
    // The timeout is 20 seconds, since the job may take a while to notice the cancel during a 1
    // GiB copy.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    QVERIFY(result->cancelled);
    QVERIFY(!result->ok);
    QCOMPARE(readAll(folder.file("Resources/Recently_PPFed_Map.map")), QByteArray("before"));
    QCOMPARE(filesIn(folder.file("Resources")), QStringList{"Recently_PPFed_Map.map"});
}

void TestShellCopy::pipesAreLeftAlone_data()
{
    QTest::addColumn<bool>("pipeIsSource");
    QTest::addRow("chosen as the map") << true;
    QTest::addRow("as the file to replace") << false;
}

// A pipe is never read as a map nor replaced by a file.
void TestShellCopy::pipesAreLeftAlone()
{
    QFETCH(bool, pipeIsSource);
    PrivateTrash trash;
    ProgramFolder folder;
    folder.write("maps/a.map", "map bytes", false);
    QDir().mkpath(folder.file("Resources"));
    const QString pipe = folder.file(pipeIsSource ? "maps/pipe.map" : "Resources/MapBackup.bak");
    // A FIFO opened for reading with no writer blocks. The copy therefore has to refuse it by its
    // type, and the message checked below says so.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString from = pipeIsSource ? pipe : folder.file("maps/a.map");

    FakeDialogs dialogs;
    dialogs.messageAnswers << Answer::Ok; // the refusal
    QtServices services(dialogs);
    QVERIFY(!test::runToEnd(services.shellFileOperation(
                                nullptr, copyRequest(from, folder.file("Resources/MapBackup.bak"),
                                                     Flag::NoConfirmation | Flag::AllowUndo)))
                 .ok);

    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].message.text.contains(QStringLiteral("not a regular file")),
             qPrintable(dialogs.messages[0].message.text));
    QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
    // When the pipe is the source, Resources stays empty. When it is the destination, the FIFO
    // itself is still listed under the backup name, untouched.
    QCOMPARE(filesIn(folder.file("Resources")), pipeIsSource ? QStringList{} : QStringList{"MapBackup.bak"});
    QVERIFY(trash.names().isEmpty());
}

// Change 0 cuts the 3 MiB map to 1 MiB. Change 1 appends 4 KiB. Change 2 overwrites the first 1
// MiB, so the size stays 3 MiB.
void TestShellCopy::sourceChangedWhileCopied_data()
{
    QTest::addColumn<int>("change");
    QTest::addRow("cut short") << 0;
    QTest::addRow("grown") << 1;
    QTest::addRow("rewritten, same size") << 2;
}

// A map that another program writes while it is copied gives no backup: the earlier one stays.
void TestShellCopy::sourceChangedWhileCopied()
{
    QFETCH(int, change);
    PrivateTrash trash;
    ProgramFolder folder;
    const QByteArray map = randomBytes(3 * 1024 * 1024);
    folder.write("maps/a.map", map, false);
    folder.write("Resources/MapBackup.bak", "earlier backup", false);
    const QString source = folder.file("maps/a.map");

    bool changed = false;
    // Called with the bytes done and the total. The source is changed only once, at the first call
    // with some bytes already copied, and the callback always returns true so the copy is not
    // stopped.
    const fileio::Progress progress = [&](std::uint64_t done, std::uint64_t) {
        if (done > 0 && !changed) {
            changed = true;
            QFile file(source);
            if (change == 0) {
                file.resize(1024 * 1024);
            } else if (file.open(QIODevice::ReadWrite)) {
                // Only the grow case seeks to the end. The rewrite case writes from offset 0 over
                // bytes that already exist.
                if (change == 1)
                    file.seek(file.size());
                file.write(randomBytes(change == 1 ? 4096 : 1024 * 1024));
                // A rewrite within the same clock tick would look unchanged to anyone.
                file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
                file.close();
            }
        }
        return true;
    };
    const FileResult result =
        copyNow(source, folder.file("Resources/MapBackup.bak"), CopyOptions{true, false}, progress);

    // Whichever of the three changes happened, the copy must fail with the same message and leave
    // the earlier backup as the only file.
    QVERIFY(changed);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QStringLiteral("changed while it was copied")), qPrintable(result.error));
    QCOMPARE(readAll(folder.file("Resources/MapBackup.bak")), QByteArray("earlier backup"));
    QCOMPARE(filesIn(folder.file("Resources")), QStringList{"MapBackup.bak"});
    QVERIFY(trash.names().isEmpty());
}

// While a backup replaces the earlier one, something is always at MapBackup.bak, whole: the
// earlier backup until the new one takes its place by a rename. A watcher that looks all the
// time never finds the name empty.
void TestShellCopy::replacedBackupIsNeverMissing()
{
    // The map is 8 MiB and the copy runs three times, each time over a freshly written earlier
    // backup, while a second thread keeps calling stat on the backup path.
    PrivateTrash trash;
    ProgramFolder folder;
    const QByteArray map = randomBytes(8 * 1024 * 1024);
    folder.write("maps/a.map", map, false);
    const QByteArray backup = folder.file("Resources/MapBackup.bak").toLocal8Bit();
    // Both flags are atomics because the watcher thread reads stop and writes missing while the
    // main thread does the opposite.
    std::atomic<bool> stop = false, missing = false;
    for (int round = 0; round < 3; ++round) {
        folder.write("Resources/MapBackup.bak", "earlier backup", false);
        // Only stop is reset each round. A gap seen in any round keeps missing set and fails that
        // round's check.
        stop = false;
        std::thread watcher([&] {
            struct stat st
            {
            };
            // Any failed stat, even for a moment between two calls, counts as the name being
            // missing.
            while (!stop)
                if (::stat(backup.constData(), &st) != 0)
                    missing = true;
        });
        const FileResult result = copyNow(folder.file("maps/a.map"), folder.file("Resources/MapBackup.bak"),
                                          CopyOptions{true, false}, {});
        // stop is set before the join, or the watcher would loop forever.
        stop = true;
        watcher.join();
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(!missing);
        QCOMPARE(readAll(folder.file("Resources/MapBackup.bak")), map);
    }
    // The earlier backups are in the trash under their own name, nothing is left beside.
    QCOMPARE(filesIn(folder.file("Resources")), QStringList{"MapBackup.bak"});
    // Each of the three rounds puts one earlier backup in the trash.
    QCOMPARE(trash.names().size(), 3);
    QVERIFY(trash.names().contains(QStringLiteral("MapBackup.bak")));
    // The trash record for the name MapBackup.bak must hold a path that ends in
    // /Resources/MapBackup.bak, followed by a line break.
    QVERIFY(readAll(trash.info("MapBackup.bak")).contains("/Resources/MapBackup.bak\n"));
}

void TestShellCopy::reportsOnALaterTurn_data()
{
    // The operation is kept in an int column and cast back to the enum in the test.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("ok");
    QTest::addRow("copy") << int(ShellFileRequest::Operation::Copy) << "maps/a.map" << true;
    QTest::addRow("delete") << int(ShellFileRequest::Operation::Delete) << "maps/a.map" << true;
    // The source does not exist, so the request is refused. A single Ok is queued for that refusal
    // message.
    QTest::addRow("refused: no such file")
        << int(ShellFileRequest::Operation::Copy) << "maps/none.map" << false;
}

// The window's slot that asks never waits inside the call: the result comes through the job,
// after the call has returned, also when nothing was done.
void TestShellCopy::reportsOnALaterTurn()
{
    QFETCH(int, operation);
    QFETCH(QString, from);
    QFETCH(bool, ok);
    PrivateTrash trash;
    ProgramFolder folder;
    folder.write("maps/a.map", "map bytes", false);
    QDir().mkpath(folder.file("Resources"));
    FakeDialogs dialogs;
    if (!ok)
        dialogs.messageAnswers << Answer::Ok; // the refusal
    QtServices services(dialogs);

    // The call returns the job first; the test only expects a result once the event loop runs
    // afterwards.
    const std::unique_ptr<FileJob> job = services.shellFileOperation(
        nullptr, {ShellFileRequest::Operation(operation), folder.file(from),
                  folder.file("Resources/MapBackup.bak"), Flag::NoConfirmation | Flag::AllowUndo});
    // A job must come back even for the refused row, so that its outcome can be reported through
    // it.
    QVERIFY(job);
    // Connected only now: a report made inside the call would be missed, and this would wait in vain.
    std::optional<FileResult> result;
    connect(job.get(), &FileJob::finished, this, [&](const FileResult& r) { result = r; });
    // QTRY_VERIFY keeps the event loop running until the condition holds or its default timeout
    // runs out.
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->ok, ok);
    // Only a successful copy creates the destination. A delete removes maps/a.map and never
    // touches Resources.
    QCOMPARE(QFileInfo::exists(folder.file("Resources/MapBackup.bak")),
             ok && operation == int(ShellFileRequest::Operation::Copy));
}

// QTEST_MAIN creates the application object; with widgets in use it is a QApplication, which the
// search over top-level widgets in cancelLeavesDestination needs.
QTEST_MAIN(TestShellCopy)
#include "test_shellcopy.moc"
