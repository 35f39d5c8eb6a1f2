// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt platform on real files and real processes: starting stored command lines without
// waiting, the message shown when nothing starts, file-dialog filters and file copies.

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "fakeplatform.h"
#include "programfolder.h"
#include "qtdialogs.h"
#include "qtservices.h"

using namespace brindle;
using brindle::test::FakeDialogs;
using brindle::test::FakeServices;
using brindle::test::ProgramFolder;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened, which never equals the expected
    // content in these tests.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Shell text for a path inside double quotes; test folders hold blanks but no shell specials.
QByteArray shellQuoted(const QString& path)
{
    // encodeName gives the path's bytes in local 8-bit form, as the script file needs.
    return '"' + QFile::encodeName(path) + '"';
}

} // namespace

// Pids recorded in running_ are killed in cleanup, which runs after every test function, so a slow
// program does not outlive its test.
class TestQtPlatform : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void startsScriptFromUnquotedLineInItsFolder();
    void startsLinuxProgramNamedExeDirectly();
    void returnsWhileProgramRuns();
    void refusesWhatCannotStart_data();
    void refusesWhatCannotStart();
    void startProgramTellsOnlyFailures_data();
    void startProgramTellsOnlyFailures();

    void filters_data();
    void filters();
    void copyReplacesWithoutAsking();
    void copyIntoFolderKeepsName();
    void deleteRemovesFile();

private:
    QList<pid_t> running_; // started programs still to be stopped
};

void TestQtPlatform::cleanup()
{
    // SIGKILL cannot be caught, so the sleep stops even if the test failed earlier.
    for (pid_t pid : std::as_const(running_))
        ::kill(pid, SIGKILL);
    running_.clear();
}

void TestQtPlatform::startsScriptFromUnquotedLineInItsFolder()
{
    ProgramFolder folder;
    const QString result = folder.file("result.txt");
    // Written aside and renamed, so the test never reads half a file.
    folder.write("My Tools/list args.sh",
                 "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd -P; } > " +
                     shellQuoted(result + ".part") + " && mv " + shellQuoted(result + ".part") + ' ' +
                     shellQuoted(result) + "\n",
                 true);

    QtDialogs dialogs;
    QtServices platform(dialogs);
    const StartResult r =
        platform.startProcess(folder.file("My Tools/list args.sh") + " first \"second arg\" C:\\maps\\");
    QVERIFY2(r.started, qPrintable(r.problem));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(result), 10000);

    // canonicalFilePath resolves links in the temporary path, matching the output of pwd -P.
    const QString tools = QFileInfo(folder.file("My Tools")).canonicalFilePath();
    // The final newline leaves one empty string at the end of the split.
    QCOMPARE(QString::fromLocal8Bit(readAll(result)).split(u'\n'),
             (QStringList{"first", "second arg", "C:\\maps\\", tools, ""}));
}

void TestQtPlatform::startsLinuxProgramNamedExeDirectly()
{
    ProgramFolder folder;
    // A copy of touch under a .exe name creates the files named in its arguments, relative to its
    // working directory.
    folder.copyProgram(QStringLiteral("/usr/bin/touch"), "Some Folder/touch tool.exe");

    QtDialogs dialogs;
    QtServices platform(dialogs);
    // Relative names land in the program's folder, its working directory.
    const StartResult r =
        platform.startProcess(folder.file("Some Folder/touch tool.exe") + " \"made here.txt\" second");
    QVERIFY2(r.started, qPrintable(r.problem));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.file("Some Folder/made here.txt")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.file("Some Folder/second")), 10000);
    // A file named "made" would mean the quoted argument was split at its blank.
    QVERIFY(!QFile::exists(folder.file("Some Folder/made")));
}

void TestQtPlatform::returnsWhileProgramRuns()
{
    ProgramFolder folder;
    const QString pidFile = folder.file("pid");
    // The script writes its own pid, then exec turns the shell into sleep under that same pid.
    folder.write("Slow One/wait.sh",
                 "#!/bin/sh\necho $$ > " + shellQuoted(pidFile + ".part") + " && mv " +
                     shellQuoted(pidFile + ".part") + ' ' + shellQuoted(pidFile) + "\nexec sleep 30\n",
                 true);

    QtDialogs dialogs;
    QtServices platform(dialogs);
    const StartResult r = platform.startProcess(folder.file("Slow One/wait.sh"));
    QVERIFY2(r.started, qPrintable(r.problem));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 10000);
    bool ok = false;
    const pid_t pid = readAll(pidFile).trimmed().toInt(&ok);
    QVERIFY(ok && pid > 0);
    // Recording the pid lets cleanup kill the sleep.
    running_ << pid;
    // Had the call waited for the program, the program would be gone by now.
    QCOMPARE(::kill(pid, 0), 0);
}

void TestQtPlatform::refusesWhatCannotStart_data()
{
    QTest::addColumn<QString>("kind"); // file to create at "Tools Dir/thing", or empty
    QTest::addColumn<QString>("commandLine");

    QTest::addRow("missing program") << ""
                                     << "{root}/Tools Dir/missing tool --go";
    QTest::addRow("empty line") << ""
                                << "";
    QTest::addRow("plain file") << "text"
                                << "{root}/Tools Dir/thing";
    QTest::addRow("folder") << "dir"
                            << "{root}/Tools Dir";
}

void TestQtPlatform::refusesWhatCannotStart()
{
    QFETCH(QString, kind);
    QFETCH(QString, commandLine);
    ProgramFolder folder;
    if (!kind.isEmpty())
        folder.make(kind, "Tools Dir/thing");

    QtDialogs dialogs;
    QtServices platform(dialogs);
    const StartResult r = platform.startProcess(folder.expand(commandLine));
    QVERIFY(!r.started);
    QVERIFY(!r.problem.trimmed().isEmpty());
}

void TestQtPlatform::startProgramTellsOnlyFailures_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("problem");
    QTest::addRow("started") << true << "";
    QTest::addRow("not started") << false << "The program of this link could not be found.";
}

void TestQtPlatform::startProgramTellsOnlyFailures()
{
    QFETCH(bool, started);
    QFETCH(QString, problem);
    FakeDialogs dialogs;
    FakeServices services;
    // The fake gives this answer to the single start call.
    services.startAnswers << StartResult{started, problem};
    if (!started)
        dialogs.messageAnswers << Answer::Ok;

    // The stored line is handed through unchanged, with no parent window.
    startProgram(dialogs, services, nullptr, "C:\\Tools\\x.exe -a");

    QCOMPARE(services.starts.size(), 1);
    QCOMPARE(services.starts[0].commandLine, QStringLiteral("C:\\Tools\\x.exe -a"));
    if (started) {
        QVERIFY(dialogs.messages.isEmpty());
    } else {
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].message.text, problem);
        // A failure shows the problem text exactly as given, with the exclamation icon.
        QVERIFY(dialogs.messages[0].message.icon == Icon::Exclamation);
    }
}

void TestQtPlatform::filters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    // Each "description|patterns" pair becomes one Qt entry, and entries are joined by ";;".
    QTest::addRow("one entry") << "Executables (*.exe)|*.exe"
                               << "Executables (*.exe)";
    // An empty filter stays empty.
    QTest::addRow("empty is all files") << ""
                                        << "";
    QTest::addRow("two entries") << "Map files (*.map)|*.map|All files (*.*)|*.*"
                                 << "Map files (*.map);;All files (*.*)";
    // Semicolons between patterns become blanks inside the parentheses.
    QTest::addRow("several patterns") << "Images (*.bmp;*.png)|*.bmp;*.png"
                                      << "Images (*.bmp *.png)";
    // A description without parentheses gets its patterns appended.
    QTest::addRow("description without patterns in it") << "Programs|*.exe;*.bat"
                                                        << "Programs (*.exe *.bat)";
}

void TestQtPlatform::filters()
{
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(toQtFilter(filter), qt);
}

void TestQtPlatform::copyReplacesWithoutAsking()
{
    ProgramFolder folder;
    // Larger than one read, with every byte value.
    QByteArray bytes(200 * 1024 + 17, '\0');
    for (char& b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    folder.write("from dir/big map.map", bytes, false);
    folder.write("to dir/old map.map", "old contents that are longer than nothing", false);

    QtDialogs dialogs;
    QtServices platform(dialogs);
    ShellFileRequest request;
    request.operation = ShellFileRequest::Operation::Copy;
    request.from = folder.file("from dir/big map.map");
    request.to = folder.file("to dir/old map.map");
    request.flags = ShellFileRequest::Flag::NoConfirmation;
    // NoConfirmation lets the copy replace the longer existing file without a dialog; runToEnd
    // yields the operation's result.
    QVERIFY(test::runToEnd(platform.shellFileOperation(nullptr, request)).ok);
    QCOMPARE(readAll(folder.file("to dir/old map.map")), bytes);
    QCOMPARE(readAll(folder.file("from dir/big map.map")), bytes);
    // The source stays unchanged, and only the target file is left in its folder.
    QCOMPARE(QDir(folder.file("to dir")).entryList(QDir::Files | QDir::Hidden), QStringList{"old map.map"});
}

void TestQtPlatform::copyIntoFolderKeepsName()
{
    ProgramFolder folder;
    folder.write("from dir/a map.map", "map bytes", false);
    QDir().mkpath(folder.file("backup dir"));

    QtDialogs dialogs;
    QtServices platform(dialogs);
    ShellFileRequest request;
    request.operation = ShellFileRequest::Operation::Copy;
    request.from = folder.file("from dir/a map.map");
    // With a folder as the target, the copy lands inside it under the source's name.
    request.to = folder.file("backup dir");
    request.flags = ShellFileRequest::Flag::NoConfirmation;
    QVERIFY(test::runToEnd(platform.shellFileOperation(nullptr, request)).ok);
    QCOMPARE(readAll(folder.file("backup dir/a map.map")), QByteArray("map bytes"));
}

void TestQtPlatform::deleteRemovesFile()
{
    ProgramFolder folder;
    folder.write("maps dir/old.map", "x", false);
    folder.write("maps dir/keep.map", "y", false);

    QtDialogs dialogs;
    QtServices platform(dialogs);
    ShellFileRequest request;
    request.operation = ShellFileRequest::Operation::Delete;
    request.from = folder.file("maps dir/old.map");
    request.flags = ShellFileRequest::Flag::NoConfirmation;
    // Delete acts only on the "from" path; the sibling file must remain.
    QVERIFY(test::runToEnd(platform.shellFileOperation(nullptr, request)).ok);
    QVERIFY(!QFile::exists(folder.file("maps dir/old.map")));
    QVERIFY(QFile::exists(folder.file("maps dir/keep.map")));
}

QTEST_MAIN(TestQtPlatform)
#include "test_qtplatform.moc"
