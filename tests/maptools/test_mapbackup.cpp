// Backup and restore of one map: what is asked, what is copied where, and what is remembered.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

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
    void backupAndRestoreRealFiles();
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
    QTest::addColumn<QString>("restoredTo"); // empty: nothing copied
    QTest::addColumn<bool>("told");          // a message after the question

    const QByteArray stored = "[Options]\r\nBackupPath=/home/me/maps/my map.map\r\n";
    // Longer than 127 characters: read back whole, not cut to another file's name.
    const QString longPath = QStringLiteral("/home/me/") + QString(70, u'd') + QStringLiteral("/") +
                             QString(60, u'f') + QStringLiteral(".map");
    QTest::addRow("no") << Answer::No << stored << true << "" << false;
    QTest::addRow("yes") << Answer::Yes << stored << true << "/home/me/maps/my map.map" << false;
    QTest::addRow("yes, long path") << Answer::Yes << "[Options]\r\nBackupPath=" + longPath.toUtf8() + "\r\n"
                                    << true << longPath << false;
    QTest::addRow("yes, nothing remembered") << Answer::Yes << QByteArray() << true << "" << true;
    QTest::addRow("yes, backup file missing") << Answer::Yes << stored << false << "" << true;
}

void TestMapBackup::restoreAsksAndChecks()
{
    QFETCH(Answer, answer);
    QFETCH(QByteArray, settings);
    QFETCH(bool, backupExists);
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
    dialogs.messageAnswers << answer;
    if (told)
        dialogs.messageAnswers << Answer::Ok;
    if (!restoredTo.isEmpty())
        services.shellAnswers << true;

    tools.cmdRestore_Click();

    QCOMPARE(dialogs.messages[0].message.text, kRestoreQuestion);
    QVERIFY(dialogs.messages[0].message.buttons == Buttons::YesNo);
    QCOMPARE(dialogs.messages.size(), told ? 2 : 1);
    if (restoredTo.isEmpty()) {
        QVERIFY(services.shellRequests.isEmpty());
    } else {
        QCOMPARE(services.shellRequests.size(), 1);
        QCOMPARE(services.shellRequests[0].from, folder.file("Resources/MapBackup.bak"));
        QCOMPARE(services.shellRequests[0].to, restoredTo);
        QVERIFY(services.shellRequests[0].flags == ShellFileRequest::Flags(Flag::NoConfirmation));
    }
    const Outcome expected = answer != Answer::Yes ? Outcome::Cancelled
                             : told                ? Outcome::Failed
                                                   : Outcome::Done;
    QCOMPARE(finished[0][0].value<Outcome>(), expected);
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
    tools.cmdBackup_Click();
    tools.cmdBackup_Click();
    QCOMPARE(folder.readFile("Resources/MapBackup.bak"), QByteArray("second map"));
    QCOMPARE(QFile(trash.file("MapBackup.bak")).size(), qint64(9));

    folder.writeFile("my maps/second map.map", "second map, broken by a bad edit");
    tools.cmdRestore_Click();
    QCOMPARE(folder.readFile("my maps/second map.map"), QByteArray("second map"));
    QCOMPARE(folder.readFile("my maps/first map.map"), QByteArray("first map"));
}

QTEST_MAIN(TestMapBackup)
#include "test_mapbackup.moc"
