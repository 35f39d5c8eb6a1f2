// brindle-ppf as scripts run it: the built program, its exit status and what it leaves behind.

#include <QDir>
#include <QProcess>
#include <QTest>

#include "testfolder.h"

using namespace brindle::test;

class TestPpfCli : public QObject
{
    Q_OBJECT

private slots:
    void exitStatus_data();
    void exitStatus();
};

void TestPpfCli::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments"); // file names are in the test folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("file");     // a file to look at afterwards, or empty
    QTest::addColumn<QString>("contents"); // the fixture it must equal, or "" for none
    QTest::addColumn<QString>("output");   // part of what it prints

    QTest::newRow("help") << QStringList{"--help"} << 0 << ""
                          << ""
                          << "Exit status";
    QTest::newRow("version") << QStringList{"--version"} << 0 << ""
                             << ""
                             << "brindle-ppf " BRINDLE_VERSION "\n";
    QTest::newRow("no command") << QStringList{} << 2 << ""
                                << ""
                                << "no command";
    QTest::newRow("unknown command") << QStringList{"frobnicate", "map.bin"} << 2 << ""
                                     << ""
                                     << "unknown command";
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
    QTest::newRow("apply with a safety copy")
        << QStringList{"apply", "-s", "safety.map", "map.bin", "plain.ppf"} << 0 << "safety.map"
        << "original.bin"
        << "7 records";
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
    QTest::newRow("apply a damaged patch") << QStringList{"apply", "map.bin", "cut.ppf"} << 1 << "map.bin"
                                           << "original.bin"
                                           << "cut short";
    QTest::newRow("apply to a missing map") << QStringList{"apply", "missing.bin", "plain.ppf"} << 4 << ""
                                            << ""
                                            << "missing.bin";
    QTest::newRow("undo") << QStringList{"undo", "modified.bin", "undo.ppf"} << 0 << "modified.bin"
                          << "original.bin"
                          << "7 records";
    QTest::newRow("undo without undo data")
        << QStringList{"undo", "modified.bin", "plain.ppf"} << 1 << "modified.bin"
        << "modified.bin"
        << "no undo data";
    QTest::newRow("make") << QStringList{"make", "map.bin", "modified.bin", "new.ppf"} << 0 << "new.ppf"
                          << "undo.ppf"
                          << "7 records";
    QTest::newRow("make with description and FILE_ID.DIZ")
        << QStringList{"make",        "-d",      "Ascension sniper fix", "-f",
                       "file_id.diz", "map.bin", "modified.bin",         "new.ppf"}
        << 0 << "new.ppf"
        << "described.ppf"
        << "7 records";
    QTest::newRow("make with a wrong image type")
        << QStringList{"make", "--image=2", "map.bin", "modified.bin", "new.ppf"} << 2 << "new.ppf"
        << ""
        << "--image needs 0 or 1";
    QTest::newRow("make without undo data")
        << QStringList{"make", "--no-undo", "map.bin", "modified.bin", "new.ppf"} << 0 << "new.ppf"
        << "plain.ppf"
        << "7 records";
    QTest::newRow("make from a longer to a shorter file")
        << QStringList{"make", "map.bin", "file_id.diz", "new.ppf"} << 1 << "new.ppf"
        << ""
        << "shorter";
    QTest::newRow("make from the same file twice")
        << QStringList{"make", "map.bin", "map.bin", "new.ppf"} << 3 << "new.ppf"
        << ""
        << "same";
    QTest::newRow("info")
        << QStringList{"info", "described.ppf"} << 0 << ""
        << ""
        << "Ascension sniper fix\nValidation:   yes, 1024 bytes at 0x9320\nUndo data:    yes\n"
           "Records:      7\nFILE_ID.DIZ:\nBrindle test patch\r\nline two\r\n";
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
    for (const char* name :
         {"modified.bin", "other.bin", "plain.ppf", "undo.ppf", "described.ppf", "file_id.diz"})
        folder.writeFile(name, fixture(QStringLiteral("ppf/") + QLatin1String(name)));
    folder.writeFile("map.bin", fixture("ppf/original.bin"));
    folder.writeFile("cut.ppf", fixture("ppf/undo.ppf").left(1500));

    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(QStringLiteral(BRINDLE_PPF_CLI), arguments);
    QVERIFY(process.waitForFinished(60000));
    const QString printed =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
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

QTEST_GUILESS_MAIN(TestPpfCli)
#include "test_ppfcli.moc"
