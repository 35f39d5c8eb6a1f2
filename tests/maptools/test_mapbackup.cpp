// SPDX-License-Identifier: GPL-3.0-or-later
// Backup and restore of one map: what is asked, what is copied where, and what is remembered.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <sys/stat.h>
#include <unistd.h>

#include "config.h"
#include "fakeplatform.h"
#include "mapbackup.h"
#include "privatetrash.h"
#include "qtservices.h"
#include "testfolder.h"

using namespace brindle;
using test::FakeDialogs;
using test::FakeServices;
using test::TestFolder;
using Flag = ShellFileRequest::Flag;

namespace {

const QString kBackupPrompt = QStringLiteral("Please locate the Halo 2 map file you want to backup. For more "
                                             "information on how this works, please see "
                                             "help on the main window.");
const QString kRestoreQuestion =
    QStringLiteral("This action will overwrite your current map file. Continue anyway?");

unsigned modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QString storedPath()
{
    return config::read(config::kBackupPath);
}

} // namespace

class TestMapBackup : public QObject
{
    Q_OBJECT
private slots:
    void backupCopiesAndRemembers();
    void backupStopsWhenNotCopied_data();
    void backupStopsWhenNotCopied();
    void restoreAsksAndChecks_data();
    void restoreAsksAndChecks();
    void restoreRefuses_data();
    void restoreRefuses();
    void backupRefusesNamesNotKeptAsTheyAre_data();
    void backupRefusesNamesNotKeptAsTheyAre();
    void permissionsAndTrash();
    void backupAndRestoreRealFiles();
    void nothingStartsWhileCopying();
};

void TestMapBackup::backupCopiesAndRemembers()
{
    TestFolder folder;
    FakeDialogs dialogs;
    FakeServices services;
    QWidget window;
    MapBackup tools(dialogs, services, &window);
    QSignalSpy finished(&tools, &MapBackup::backupFinished);
    const QString map = QStringLiteral("/home/me/Halo 2 maps/ascension.map");
    dialogs.messageAnswers << Answer::Ok; // where to find the map
    dialogs.dialogAnswers << map;
    services.shellAnswers << true;

    tools.cmdBackup_Click();
    QTRY_COMPARE(finished.size(), 1); // the copy reports on a later turn

    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].message.text, kBackupPrompt);
    QCOMPARE(dialogs.messages[0].message.title, kAppTitle);
    QCOMPARE(dialogs.messages[0].parent, &window);
    QCOMPARE(services.shellRequests.size(), 1);
    const ShellFileRequest& copy = services.shellRequests[0];
    QVERIFY(copy.operation == ShellFileRequest::Operation::Copy);
    QCOMPARE(copy.from, map);
    QCOMPARE(copy.to, folder.file("Resources/MapBackup.bak"));
    QVERIFY(copy.flags == ShellFileRequest::Flags(Flag::AllowUndo));
    QCOMPARE(storedPath(), map);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Done);
}

void TestMapBackup::backupStopsWhenNotCopied_data()
{
    QTest::addColumn<bool>("dialogCancelled");
    QTest::addRow("file dialog cancelled") << true;
    QTest::addRow("copy failed or replace declined") << false;
}

void TestMapBackup::backupStopsWhenNotCopied()
{
    QFETCH(bool, dialogCancelled);
    TestFolder folder;
    folder.setSettings("[Options]\r\nBackupPath=/maps/earlier.map\r\n");
    const QByteArray settings = folder.settings();
    FakeDialogs dialogs;
    FakeServices services;
    MapBackup tools(dialogs, services, nullptr);
    QSignalSpy finished(&tools, &MapBackup::backupFinished);
    dialogs.messageAnswers << Answer::Ok; // where to find the map
    dialogs.dialogAnswers << (dialogCancelled ? std::nullopt : std::optional<QString>("/maps/new.map"));
    if (!dialogCancelled)
        services.shellAnswers << false;

    tools.cmdBackup_Click();
    QTRY_COMPARE(finished.size(), 1);

    QCOMPARE(services.shellRequests.size(), dialogCancelled ? 0 : 1);
    // Remembering the new map would send a restore of the earlier backup to it.
    QCOMPARE(folder.settings(), settings);
    QCOMPARE(finished[0][0].value<Outcome>(), dialogCancelled ? Outcome::Cancelled : Outcome::Failed);
}

void TestMapBackup::restoreAsksAndChecks_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("backupExists");
    QTest::addColumn<QString>("asked");      // the file the question names; empty: no question
    QTest::addColumn<QString>("restoredTo"); // empty: nothing copied
    QTest::addColumn<bool>("told");          // a message after the question, or instead of it

    const QByteArray stored = "[Options]\r\nBackupPath=/home/me/maps/my map.map\r\n";
    const QString storedMap = QStringLiteral("/home/me/maps/my map.map");
    // Longer than 127 characters: read back whole, not cut to another file's name.
    const QString longPath = QStringLiteral("/home/me/") + QString(70, u'd') + QStringLiteral("/") +
                             QString(60, u'f') + QStringLiteral(".map");
    QTest::addRow("no") << Answer::No << stored << true << storedMap << "" << false;
    QTest::addRow("yes") << Answer::Yes << stored << true << storedMap << storedMap << false;
    QTest::addRow("yes, long path") << Answer::Yes << "[Options]\r\nBackupPath=" + longPath.toUtf8() + "\r\n"
                                    << true << longPath << longPath << false;
    QTest::addRow("nothing remembered") << Answer::Yes << QByteArray() << true << ""
                                        << "" << true;
    QTest::addRow("yes, backup file missing") << Answer::Yes << stored << false << storedMap << "" << true;
}

void TestMapBackup::restoreAsksAndChecks()
{
    QFETCH(Answer, answer);
    QFETCH(QByteArray, settings);
    QFETCH(bool, backupExists);
    QFETCH(QString, asked);
    QFETCH(QString, restoredTo);
    QFETCH(bool, told);
    TestFolder folder;
    if (!settings.isEmpty())
        folder.setSettings(settings);
    if (backupExists) {
        QDir().mkpath(folder.file("Resources"));
        folder.writeFile("Resources/MapBackup.bak", "backup");
    }
    FakeDialogs dialogs;
    FakeServices services;
    MapBackup tools(dialogs, services, nullptr);
    QSignalSpy finished(&tools, &MapBackup::restoreFinished);
    if (!asked.isEmpty())
        dialogs.messageAnswers << answer;
    if (told)
        dialogs.messageAnswers << Answer::Ok;
    if (!restoredTo.isEmpty())
        services.shellAnswers << true;

    tools.cmdRestore_Click();
    QTRY_COMPARE(finished.size(), 1);

    if (!asked.isEmpty()) {
        // The question names the file it will overwrite.
        QCOMPARE(dialogs.messages[0].message.text, kRestoreQuestion + QStringLiteral("\n\n") + asked);
        QVERIFY(dialogs.messages[0].message.buttons == Buttons::YesNo);
    }
    QCOMPARE(dialogs.messages.size(), int(!asked.isEmpty()) + int(told));
    if (restoredTo.isEmpty()) {
        QVERIFY(services.shellRequests.isEmpty());
    } else {
        QCOMPARE(services.shellRequests.size(), 1);
        QCOMPARE(services.shellRequests[0].from, folder.file("Resources/MapBackup.bak"));
        QCOMPARE(services.shellRequests[0].to, restoredTo);
        // The replaced map goes to the trash and the file keeps its permissions and owner.
        QVERIFY(services.shellRequests[0].flags ==
                (Flag::NoConfirmation | Flag::AllowUndo | Flag::KeepTarget));
    }
    const Outcome expected = told                    ? Outcome::Failed
                             : answer != Answer::Yes ? Outcome::Cancelled
                                                     : Outcome::Done;
    QCOMPARE(finished[0][0].value<Outcome>(), expected);
}

void TestMapBackup::restoreRefuses_data()
{
    QTest::addColumn<QString>("stored"); // below the program folder, unless it starts with '/'
    QTest::addColumn<QString>("said");   // part of the refusal
    QTest::addRow("the settings file") << "Settings.ini"
                                       << "Brindle's own files";
    QTest::addRow("the editor's backup") << "Settings.bak"
                                         << "Brindle's own files";
    QTest::addRow("the backup itself") << "Resources/MapBackup.bak"
                                       << "Brindle's own files";
    QTest::addRow("a tool in Resources") << "Resources/appf3.exe"
                                         << "Brindle's own files";
    QTest::addRow("a folder") << "maps"
                              << "a folder";
    QTest::addRow("a read-only map") << "maps/read-only.map"
                                     << "read-only";
    QTest::addRow("a pipe") << "maps/pipe.map"
                            << "not a regular file";
    QTest::addRow("a relative name") << "relative:maps/victim.map"
                                     << "not a full path";
}

// Nothing is asked, copied or changed: the file named stays as it was.
void TestMapBackup::restoreRefuses()
{
    QFETCH(QString, stored);
    QFETCH(QString, said);
    TestFolder folder;
    QDir().mkpath(folder.file("Resources"));
    QDir().mkpath(folder.file("maps"));
    folder.writeFile("Resources/MapBackup.bak", "backup");
    folder.writeFile("Resources/appf3.exe", "tool");
    folder.writeFile("Settings.bak", "[Options]\r\n");
    folder.writeFile("maps/read-only.map", "map");
    QFile::setPermissions(folder.file("maps/read-only.map"),
                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    folder.writeFile("maps/victim.map", "map");
    QCOMPARE(::mkfifo(QFile::encodeName(folder.file("maps/pipe.map")).constData(), 0644), 0);
    // A relative name would be resolved against the current folder, which here holds a map.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    const bool relative = stored.startsWith(QStringLiteral("relative:"));
    const QString value = relative ? stored.mid(9) : folder.file(stored);
    folder.setSettings("[Options]\r\nBackupPath=" + value.toUtf8() + "\r\n");
    const QByteArray settings = folder.settings();
    const QString target = relative ? value : stored;            // below the program folder
    const bool isFile = QFileInfo(folder.file(target)).isFile(); // a pipe is never opened here
    const QByteArray before = isFile ? folder.readFile(target) : QByteArray();

    FakeDialogs dialogs;
    FakeServices services; // with no answer scripted: any copy fails the test
    MapBackup tools(dialogs, services, nullptr);
    QSignalSpy finished(&tools, &MapBackup::restoreFinished);
    dialogs.messageAnswers << Answer::Ok;
    tools.cmdRestore_Click();
    QDir::setCurrent(previous);

    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].message.text.contains(said), qPrintable(dialogs.messages[0].message.text));
    QVERIFY(dialogs.messages[0].message.icon == Icon::Exclamation);
    QVERIFY(services.shellRequests.isEmpty());
    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Failed);
    if (isFile)
        QCOMPARE(folder.readFile(target), before);
    QCOMPARE(folder.settings(), settings);
    QCOMPARE(folder.readFile("Resources/MapBackup.bak"), QByteArray("backup"));
    QVERIFY(!QFileInfo(folder.file("maps/pipe.map")).isFile());
    QVERIFY(!QFileInfo::exists(folder.file("maps/MapBackup.bak")));
}

void TestMapBackup::backupRefusesNamesNotKeptAsTheyAre_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("said");
    QTest::addRow("trailing blank") << "maps/a.map "
                                    << "blank";
    QTest::addRow("line break") << "maps/a.map\nb.map"
                                << "line break";
    QTest::addRow("the backup itself") << "Resources/MapBackup.bak"
                                       << "Brindle's own files";
    // Remembering it would fail, and a restore would then put this map over the earlier one.
    QTest::addRow("settings file read-only") << "maps/b.map"
                                             << "cannot write its settings file";
}

// A name the settings file would give back changed could send a later restore to another file,
// here the existing maps/a.map: nothing is copied or remembered.
void TestMapBackup::backupRefusesNamesNotKeptAsTheyAre()
{
    QFETCH(QString, map);
    QFETCH(QString, said);
    TestFolder folder;
    QDir().mkpath(folder.file("maps"));
    QDir().mkpath(folder.file("Resources"));
    folder.writeFile("maps/a.map", "another map");
    folder.writeFile(map, "chosen map");
    folder.writeFile("Resources/MapBackup.bak", "earlier backup");
    folder.setSettings("[Options]\r\nBackupPath=/maps/earlier.map\r\n");
    if (QTest::currentDataTag() == QByteArray("settings file read-only"))
        QFile::setPermissions(folder.file("Settings.ini"), QFile::ReadOwner | QFile::ReadGroup);
    const QByteArray settings = folder.settings();
    FakeDialogs dialogs;
    FakeServices services; // with no answer scripted: any copy fails the test
    MapBackup tools(dialogs, services, nullptr);
    QSignalSpy finished(&tools, &MapBackup::backupFinished);
    dialogs.messageAnswers << Answer::Ok << Answer::Ok; // where to find the map; the refusal
    dialogs.dialogAnswers << folder.file(map);

    tools.cmdBackup_Click();

    QCOMPARE(dialogs.messages.size(), 2);
    QVERIFY2(dialogs.messages[1].message.text.contains(said), qPrintable(dialogs.messages[1].message.text));
    QVERIFY(services.shellRequests.isEmpty());
    QCOMPARE(folder.settings(), settings);
    QCOMPARE(folder.readFile("Resources/MapBackup.bak"), QByteArray("earlier backup"));
    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Failed);
}

// Real files: a backup keeps the map's permissions; a restore keeps those of the map it
// replaces (and its owner), and sends the replaced map to the trash.
void TestMapBackup::permissionsAndTrash()
{
    test::PrivateTrash trash;
    TestFolder folder;
    QDir().mkpath(folder.file("maps"));
    const QString map = folder.file("maps/private.map");
    folder.writeFile("maps/private.map", "my map");
    QCOMPARE(::chmod(QFile::encodeName(map).constData(), 0600), 0);
    FakeDialogs dialogs;
    QtServices services(dialogs);
    MapBackup tools(dialogs, services, nullptr);
    QSignalSpy backedUp(&tools, &MapBackup::backupFinished);
    QSignalSpy restored(&tools, &MapBackup::restoreFinished);
    dialogs.dialogAnswers << map;
    dialogs.messageAnswers << Answer::Ok; // where to find the map
    tools.cmdBackup_Click();
    QTRY_COMPARE(backedUp.size(), 1);
    QCOMPARE(modeOf(folder.file("Resources/MapBackup.bak")), 0600u);

    folder.writeFile("maps/private.map", "my map, broken");
    QCOMPARE(::chmod(QFile::encodeName(map).constData(), 0640), 0);
    // As root, a map of another user stays that user's.
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(QFile::encodeName(map).constData(), 65534, 65534), 0);
    dialogs.messageAnswers << Answer::Yes;
    tools.cmdRestore_Click();
    QTRY_COMPARE(restored.size(), 1);
    QCOMPARE(restored[0][0].value<Outcome>(), Outcome::Done);

    QCOMPARE(folder.readFile("maps/private.map"), QByteArray("my map"));
    QCOMPARE(modeOf(map), 0640u);
    if (root)
        QCOMPARE(QFileInfo(map).ownerId(), 65534u);
    QCOMPARE(trash.names(), QStringList{"private.map"});
    QCOMPARE(QFile(trash.file("private.map")).size(), qint64(14));
    QCOMPARE(QDir(folder.file("maps")).entryList(QDir::Files | QDir::Hidden), QStringList{"private.map"});
}

// Two backups in a row on real files: the second replaces the first after the question, the first
// goes to the trash, and a restore puts the second map back, and only it.
void TestMapBackup::backupAndRestoreRealFiles()
{
    test::PrivateTrash trash;
    TestFolder folder;
    QDir().mkpath(folder.file("my maps"));
    folder.writeFile("my maps/first map.map", "first map");
    folder.writeFile("my maps/second map.map", "second map");
    FakeDialogs dialogs;
    QtServices services(dialogs);
    MapBackup tools(dialogs, services, nullptr);

    dialogs.dialogAnswers << folder.file("my maps/first map.map") << folder.file("my maps/second map.map");
    dialogs.messageAnswers << Answer::Ok   // where to find the map
                           << Answer::Ok   // and again
                           << Answer::Yes  // replace the first backup
                           << Answer::Yes; // restore
    QSignalSpy backedUp(&tools, &MapBackup::backupFinished);
    QSignalSpy restored(&tools, &MapBackup::restoreFinished);
    tools.cmdBackup_Click();
    QTRY_COMPARE(backedUp.size(), 1);
    tools.cmdBackup_Click();
    QTRY_COMPARE(backedUp.size(), 2);
    QCOMPARE(folder.readFile("Resources/MapBackup.bak"), QByteArray("second map"));
    QCOMPARE(QFile(trash.file("MapBackup.bak")).size(), qint64(9));

    folder.writeFile("my maps/second map.map", "second map, broken by a bad edit");
    tools.cmdRestore_Click();
    QTRY_COMPARE(restored.size(), 1);
    QCOMPARE(folder.readFile("my maps/second map.map"), QByteArray("second map"));
    QCOMPARE(folder.readFile("my maps/first map.map"), QByteArray("first map"));
}

// The window goes on while a copy runs, so a second click can come: it starts nothing, and the
// user is told to wait.
void TestMapBackup::nothingStartsWhileCopying()
{
    TestFolder folder;
    folder.setSettings("[Options]\r\nBackupPath=/maps/earlier.map\r\n");
    FakeDialogs dialogs;
    FakeServices services;
    MapBackup tools(dialogs, services, nullptr);
    QSignalSpy backedUp(&tools, &MapBackup::backupFinished);
    QSignalSpy restored(&tools, &MapBackup::restoreFinished);
    dialogs.messageAnswers << Answer::Ok; // where to find the map
    dialogs.dialogAnswers << QStringLiteral("/maps/new.map");
    services.shellAnswers << true;
    tools.cmdBackup_Click();
    QVERIFY(tools.isRunning());
    QVERIFY(backedUp.isEmpty()); // the copy has not ended yet

    dialogs.messageAnswers << Answer::Ok << Answer::Ok; // told to wait, twice
    tools.cmdRestore_Click();
    tools.cmdBackup_Click();
    QCOMPARE(restored.size(), 1);
    QCOMPARE(restored[0][0].value<Outcome>(), Outcome::Failed);
    QCOMPARE(backedUp.size(), 1);
    QCOMPARE(backedUp[0][0].value<Outcome>(), Outcome::Failed);
    QCOMPARE(services.shellRequests.size(), 1);
    QVERIFY(dialogs.messages.last().message.text.contains(QStringLiteral("Please wait")));

    QTRY_COMPARE(backedUp.size(), 2);
    QCOMPARE(backedUp[1][0].value<Outcome>(), Outcome::Done);
    QCOMPARE(storedPath(), QStringLiteral("/maps/new.map"));
    QVERIFY(!tools.isRunning());

    // Nor while a patch runs on some map.
    bool patching = true;
    tools.setOtherMapWork([&patching] { return patching; });
    dialogs.messageAnswers << Answer::Ok << Answer::Ok; // told to wait, twice
    tools.cmdBackup_Click();
    tools.cmdRestore_Click();
    QCOMPARE(backedUp.size(), 3);
    QCOMPARE(restored.size(), 2);
    QCOMPARE(services.shellRequests.size(), 1);
    QVERIFY(dialogs.messages.last().message.text.contains(QStringLiteral("PPF tool is still running")));
}

QTEST_MAIN(TestMapBackup)
#include "test_mapbackup.moc"
