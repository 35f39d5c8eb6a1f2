// SPDX-License-Identifier: GPL-3.0-or-later
// brindle-ppf as scripts run it: the built program, its exit status and what it leaves behind.

#include <QDir>
#include <QProcess>
#include <QTest>

#include <QRandomGenerator>

#include <sys/stat.h>

#include "ppf.h"
#include "testfolder.h"

using namespace brindle::test;

class TestPpfCli : public QObject
{
    Q_OBJECT

private slots:
    void exitStatus_data();
    void exitStatus();
    void mapItMayNotChangeIsRefused();
    void killedApplyLeavesNothingOnceItRunsAgain();
};

namespace {

QStringList hiddenEntries(const QString& folder)
{
    return QDir(folder).entryList({".*"}, QDir::Hidden | QDir::Files | QDir::System);
}

} // namespace

void TestPpfCli::exitStatus_data()
{
    // File names in the arguments are relative, because the program is started with the test
    // folder as its working directory.
    QTest::addColumn<QStringList>("arguments"); // file names are in the test folder
    QTest::addColumn<int>("exitCode");
    // When this column names a file and the contents column is empty, the check is that the file
    // does not exist afterwards.
    QTest::addColumn<QString>("file");     // a file to look at afterwards, or empty
    QTest::addColumn<QString>("contents"); // the fixture it must equal, or "" for none
    QTest::addColumn<QString>("output");   // part of what it prints

    QTest::newRow("help") << QStringList{"--help"} << 0 << ""
                          << ""
                          << "Exit status";
    // The expected text is built by joining string literals with the BRINDLE_VERSION macro, so the
    // version line is matched exactly, newline included.
    QTest::newRow("version") << QStringList{"--version"} << 0 << ""
                             << ""
                             << "brindle-ppf " BRINDLE_VERSION "\n";
    QTest::newRow("no command") << QStringList{} << 2 << ""
                                << ""
                                << "no command";
    // Across the rows, exit 0 means success; 1 means the work was refused (validation, damaged
    // patch, no undo data, shorter target); 2 means bad usage; 3 means nothing to do (already
    // patched, same file twice); 4 means a missing map.
    QTest::newRow("unknown command") << QStringList{"frobnicate", "map.bin"} << 2 << ""
                                     << ""
                                     << "unknown command";
    // Every usage error names map.bin and original.bin, so the map must be left exactly as it was
    // set up.
    QTest::newRow("apply with one file") << QStringList{"apply", "map.bin"} << 2 << "map.bin"
                                         << "original.bin"
                                         << "needs a map and a patch";
    QTest::newRow("unknown option") << QStringList{"apply", "--bogus", "map.bin", "plain.ppf"} << 2
                                    << "map.bin"
                                    << "original.bin"
                                    << "unknown option";
    QTest::newRow("apply") << QStringList{"apply", "map.bin", "plain.ppf"} << 0 << "map.bin"
                           << "modified.bin"
                           << "7 records";
    // With a safety copy, the copy holds the map as it was before patching, which is original.bin.
    QTest::newRow("apply with a safety copy")
        << QStringList{"apply", "-s", "safety.map", "map.bin", "plain.ppf"} << 0 << "safety.map"
        << "original.bin"
        << "7 records";
    // Options are accepted after the file names and in the long --name=value form.
    QTest::newRow("options after the files, value after =")
        << QStringList{"apply", "map.bin", "plain.ppf", "--safety-copy=safety.map"} << 0 << "safety.map"
        << "original.bin"
        << "7 records";
    QTest::newRow("option without its value")
        << QStringList{"apply", "map.bin", "plain.ppf", "-s"} << 2 << "map.bin"
        << "original.bin"
        << "-s needs a file name";
    QTest::newRow("option of another command")
        << QStringList{"apply", "--description=x", "map.bin", "plain.ppf"} << 2 << "map.bin"
        << "original.bin"
        << "unknown option --description for apply";
    // After "--" every argument is taken as a file name, so the call behaves like plain apply.
    QTest::newRow("files after --") << QStringList{"apply", "--", "map.bin", "plain.ppf"} << 0 << "map.bin"
                                    << "modified.bin"
                                    << "7 records";
    QTest::newRow("apply when already patched")
        << QStringList{"apply", "modified.bin", "plain.ppf"} << 3 << "modified.bin"
        << "modified.bin"
        << "already patched";
    QTest::newRow("apply to another map")
        << QStringList{"apply", "other.bin", "plain.ppf"} << 1 << "other.bin"
        << "other.bin"
        << "validation";
    // cut.ppf is undo.ppf cut to its first 1500 bytes in exitStatus. Record 3 starts at byte 1106,
    // and 1106 + 394 = 1500, so the records end 394 bytes after its start, short of the 519 it
    // needs.
    QTest::newRow("apply a damaged patch") << QStringList{"apply", "map.bin", "cut.ppf"} << 1 << "map.bin"
                                           << "original.bin"
                                           << "cut short";
    QTest::newRow("apply a damaged patch: the whole sentence")
        << QStringList{"apply", "map.bin", "cut.ppf"} << 1 << "map.bin"
        << "original.bin"
        << "The patch cut.ppf was not used: record 3 (at byte 1106) is cut short: it needs 519 bytes, the "
           "records end 394 bytes after its start.\n";
    QTest::newRow("apply to another map: the whole sentence")
        << QStringList{"apply", "other.bin", "plain.ppf"} << 1 << "other.bin"
        << "other.bin"
        << "The patch does not fit this map: the 1024 bytes at 0x9320 are not those of the file the patch "
           "was "
           "made from (validation failed).\n";
    QTest::newRow("undo: the whole sentence")
        << QStringList{"undo", "modified.bin", "undo.ppf"} << 0 << "modified.bin"
        << "original.bin"
        << "Undone: 7 records of the PPF 3.0 patch undone on modified.bin.\n";
    // The file column is empty, so nothing is checked on disk; only the code 4 and the name in the
    // message are checked.
    QTest::newRow("apply to a missing map") << QStringList{"apply", "missing.bin", "plain.ppf"} << 4 << ""
                                            << ""
                                            << "missing.bin";
    QTest::newRow("undo") << QStringList{"undo", "modified.bin", "undo.ppf"} << 0 << "modified.bin"
                          << "original.bin"
                          << "7 records";
    // plain.ppf carries no undo data, so undo refuses and modified.bin stays patched.
    QTest::newRow("undo without undo data")
        << QStringList{"undo", "modified.bin", "plain.ppf"} << 1 << "modified.bin"
        << "modified.bin"
        << "no undo data";
    // By default make writes undo data, so its output must equal undo.ppf byte for byte; --no-undo
    // must give plain.ppf instead.
    QTest::newRow("make") << QStringList{"make", "map.bin", "modified.bin", "new.ppf"} << 0 << "new.ppf"
                          << "undo.ppf"
                          << "7 records";
    QTest::newRow("make with description and FILE_ID.DIZ")
        << QStringList{"make",        "-d",      "Ascension sniper fix", "-f",
                       "file_id.diz", "map.bin", "modified.bin",         "new.ppf"}
        << 0 << "new.ppf"
        << "described.ppf"
        << "7 records";
    // On this usage error new.ppf must not be created at all.
    QTest::newRow("make with a wrong image type")
        << QStringList{"make", "--image=2", "map.bin", "modified.bin", "new.ppf"} << 2 << "new.ppf"
        << ""
        << "--image needs 0 or 1";
    QTest::newRow("make without undo data")
        << QStringList{"make", "--no-undo", "map.bin", "modified.bin", "new.ppf"} << 0 << "new.ppf"
        << "plain.ppf"
        << "7 records";
    // file_id.diz is shorter than map.bin, and making a patch from the longer to the shorter file
    // is refused with exit 1.
    QTest::newRow("make from a longer to a shorter file")
        << QStringList{"make", "map.bin", "file_id.diz", "new.ppf"} << 1 << "new.ppf"
        << ""
        << "shorter";
    QTest::newRow("make from the same file twice")
        << QStringList{"make", "map.bin", "map.bin", "new.ppf"} << 3 << "new.ppf"
        << ""
        << "same";
    // The FILE_ID.DIZ text is printed as stored in the patch, with its CRLF line ends.
    QTest::newRow("info")
        << QStringList{"info", "described.ppf"} << 0 << ""
        << ""
        << "Ascension sniper fix\nValidation:   yes, 1024 bytes at 0x9320\nUndo data:    yes\n"
           "Records:      7\nFILE_ID.DIZ:\nBrindle test patch\r\nline two\r\n";
    // info reports a damaged patch as "cannot be used", where apply says "was not used".
    QTest::newRow("info on a damaged patch: the whole sentence")
        << QStringList{"info", "cut.ppf"} << 1 << ""
        << ""
        << "The patch cut.ppf cannot be used: record 3 (at byte 1106) is cut short: it needs 519 bytes, the "
           "records end 394 bytes after its start.\n";
    QTest::newRow("info on a damaged patch") << QStringList{"info", "cut.ppf"} << 1 << ""
                                             << ""
                                             << "cut short";
}

void TestPpfCli::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, file);
    QFETCH(QString, contents);
    QFETCH(QString, output);
    TestFolder folder;
    // Fixtures are copied under their own names, except original.bin, which becomes map.bin, and
    // cut.ppf, which is made from undo.ppf.
    for (const char* name :
         {"modified.bin", "other.bin", "plain.ppf", "undo.ppf", "described.ppf", "file_id.diz"})
        folder.writeFile(name, fixture(QStringLiteral("ppf/") + QLatin1String(name)));
    folder.writeFile("map.bin", fixture("ppf/original.bin"));
    folder.writeFile("cut.ppf", fixture("ppf/undo.ppf").left(1500));

    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(QStringLiteral(BRINDLE_PPF_CLI), arguments);
    QVERIFY(process.waitForFinished(60000));
    // Standard output and error are joined, output first, so an expected text may come from either
    // stream.
    const QString printed =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The printed text is logged before the exit code comparison so that a failing row shows what
    // the program said.
    if (process.exitCode() != exitCode)
        qWarning("%s", qPrintable(printed));
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(printed.contains(output), qPrintable(printed));
    if (!file.isEmpty()) {
        if (contents.isEmpty())
            QVERIFY(!QFile::exists(folder.file(file)));
        else
            QCOMPARE(folder.readFile(file), fixture("ppf/" + contents));
    }
    // Nothing is ever left behind beside the files.
    for (const QString& name : QDir(folder.path()).entryList(QDir::Hidden | QDir::Files))
        QVERIFY2(!name.startsWith('.'), qPrintable(name));
}

// The map is made read-only with mode 0444. Apply must exit 1 and mention "read-only", the
// contents and inode of map.bin must be unchanged (so the file was not replaced by another), and
// no other file may appear.
void TestPpfCli::mapItMayNotChangeIsRefused()
{
    TestFolder folder;
    folder.writeFile("map.bin", fixture("ppf/original.bin"));
    folder.writeFile("plain.ppf", fixture("ppf/plain.ppf"));
    QVERIFY(::chmod(QFile::encodeName(folder.file("map.bin")).constData(), 0444) == 0);
    const auto inode = inodeOf(folder.file("map.bin"));
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(QStringLiteral(BRINDLE_PPF_CLI), {"apply", "map.bin", "plain.ppf"});
    QVERIFY(process.waitForFinished(60000));
    // Only standard error is read here, so the "read-only" message must be written there.
    const QString printed = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(printed.contains("read-only"), qPrintable(printed));
    QCOMPARE(folder.readFile("map.bin"), fixture("ppf/original.bin"));
    QCOMPARE(inodeOf(folder.file("map.bin")), inode);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"map.bin", "plain.ppf"}));
}

void TestPpfCli::killedApplyLeavesNothingOnceItRunsAgain()
{
    TestFolder folder;
    // 96 MiB (100663296 bytes) keeps apply busy long enough to be killed mid-way; the size is a
    // multiple of 4, so fillRange fills all 25165824 quint32 words.
    QByteArray map(96 * 1024 * 1024, '\0');
    // A fixed seed gives the same map bytes on every run.
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(map.data()), map.size() / 4);
    folder.writeFile("original.map", map);
    // Three bytes are changed by XOR with 0x5A, at offset 100, the middle and 10 bytes before the
    // end, so the patch has records spread over the whole map.
    for (qsizetype at : {qsizetype(100), map.size() / 2, map.size() - 10})
        map[at] = static_cast<char>(map[at] ^ 0x5A);
    folder.writeFile("map.bin", map);
    brindle::ppf::MakeOptions options;
    options.validation = false;
    QVERIFY(brindle::ppf::make(folder.file("original.map").toStdString(),
                               folder.file("map.bin").toStdString(), folder.file("fix.ppf").toStdString(),
                               options)
                .ok());
    // From here on `map` holds the patched bytes in memory, and original holds the unpatched ones
    // read back from disk.
    QVERIFY(QFile::remove(folder.file("map.bin")));
    const QByteArray original = folder.readFile("original.map"); // `map` is the patched one

    // Each round kills at a later point: when 1%, 21% and 41% appear in the progress text.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(QFile::copy(folder.file("original.map"), folder.file("map.bin")));
        QProcess process;
        process.setWorkingDirectory(folder.path());
        // Progress is read from standard error, so waitForReadyRead is set to wake on that
        // channel.
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(BRINDLE_PPF_CLI), {"apply", "-p", "map.bin", "fix.ppf"});
        // Killed in the middle of its work, when it has shown some progress.
        QByteArray progress;
        // The loop stops when the percentage is seen, when the process has ended, or after 10 s
        // without new output.
        while (!progress.contains(QByteArray::number(1 + 20 * round) + "%") &&
               process.state() != QProcess::NotRunning && process.waitForReadyRead(10000))
            progress += process.readAllStandardError();
        // If it ended before the kill, the round fails instead of passing without testing
        // anything.
        QVERIFY2(process.state() == QProcess::Running, "it finished before it could be killed");
        process.kill();
        process.waitForFinished(10000);
        const QByteArray now = folder.readFile("map.bin");
        // After the kill, map.bin must be whole: either all original or all patched, never a mix.
        QVERIFY(now == original || now == map);

        // The next run in that folder finds no debris of the killed one, and leaves none.
        QVERIFY(QFile::remove(folder.file("map.bin")));
        // The second run starts from a fresh original map and must succeed and leave no dot-file,
        // including any left by the killed run.
        QVERIFY(QFile::copy(folder.file("original.map"), folder.file("map.bin")));
        QProcess again;
        again.setWorkingDirectory(folder.path());
        again.start(QStringLiteral(BRINDLE_PPF_CLI), {"apply", "map.bin", "fix.ppf"});
        QVERIFY(again.waitForFinished(60000));
        QCOMPARE(again.exitCode(), 0);
        QCOMPARE(hiddenEntries(folder.path()), QStringList());
        QVERIFY(QFile::remove(folder.file("map.bin")));
    }
}

QTEST_GUILESS_MAIN(TestPpfCli)
#include "test_ppfcli.moc"
