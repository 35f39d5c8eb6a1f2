// The settings file editor on real files: save with a backup, restore from it, and what is kept
// when something is missing or fails.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include "config.h"
#include "fakeplatform.h"
#include "findchild.h"
#include "frmEINI.h"
#include "profiletext.h"
#include "qtservices.h"
#include "testfolder.h"

using namespace brindle;
using test::child;
using test::TestFolder;

namespace {

const QString kSaveQuestion = "This action will overwrite your settings.ini file with the one you just made. "
                              "A backup copy will be made "
                              "and cane be restored by choosing 'Restore' from the toolbar.";
const QString kRestoreQuestion =
    "This action will overwrite the settings.ini file you are currently using, copy "
    "the backup over it, and delete the backup. Continue anyway?";
const QString kExiting =
    "Now exiting to prevent any memory leaks. Your new settings will be in effect when you "
    "next load the program.";
const QString kNoBackup = "No backup to restore from!";

const QByteArray kSettings = "[Entries]\r\ncombo1=1\r\n[combo1]\r\nname=Tools\r\nitem1=Edit\r\nlink1=/e\r\n"
                             "[Website]\r\nname=Site\r\nURL=http://example.org/\r\n";

// The file as the store leaves it after writing the editor's flag.
QByteArray withFlag(const QByteArray& bytes, const char* value)
{
    const std::optional<std::string> changed =
        settings::ProfileText(bytes.toStdString()).withValue("options", "INIisbackedup", value);
    return changed ? QByteArray::fromStdString(*changed) : bytes; // already said so
}

// An editor over a program folder; deleting the backup goes through the real file service.
struct Editor
{
    TestFolder folder;
    test::FakeDialogs dialogs;
    QtServices services{dialogs};
    std::unique_ptr<frmEINI> window;

    explicit Editor(const QByteArray& settings = QByteArray())
    {
        if (!settings.isNull())
            folder.setSettings(settings);
        open();
    }
    void open()
    {
        window = std::make_unique<frmEINI>(dialogs, services);
        window->Form_Load();
    }
    QString text() const { return window->textBox()->text(); }
    QStringList messages() const
    {
        QStringList out;
        for (const auto& m : dialogs.messages)
            out << m.message.text;
        return out;
    }
    bool backupExists() const { return QFileInfo::exists(folder.file("Settings.bak")); }
};

} // namespace

class TestFrmEINI : public QObject
{
    Q_OBJECT
private slots:
    void window();
    void saveThenRestore();
    void saveCancelledAndExitChangeNothing();
    void restoreWithoutFlag_data();
    void restoreWithoutFlag();
    void restoreWithFlagButNoBackupFile();
    void restoreAnsweredNo();
    void unchangedTextSavesTheSameBytes_data();
    void unchangedTextSavesTheSameBytes();
    void missingSettingsShowsEmptyText();
    void unreadableSettingsCannotBeSavedOver();
    void failedBackupSavesNothing();
};

void TestFrmEINI::window()
{
    Editor e(kSettings);
    QCOMPARE(e.window->windowTitle(), QStringLiteral("Edit INI (Advanced)"));
    QStringList menu;
    for (QAction* a : e.window->menuBar()->actions())
        menu << a->text();
    QCOMPARE(menu, (QStringList{"Save", "Restore", "Exit"}));
    QCOMPARE(e.text(), QString::fromLatin1(kSettings).replace("\r\n", "\n"));
    // The text box keeps its first size when the window grows.
    e.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.window.get()));
    const QSize box = e.window->textBox()->size();
    e.window->resize(e.window->size() + QSize(200, 200));
    QCoreApplication::processEvents();
    QCOMPARE(e.window->textBox()->size(), box);
}

void TestFrmEINI::saveThenRestore()
{
    Editor e(kSettings);
    QSignalSpy ended(e.window.get(), &frmEINI::endProgramRequested);
    e.window->textBox()->setPlainText(e.text().replace("Tools", "Programs") + "[New]\nkey=value\n");
    e.dialogs.messageAnswers << Answer::Ok << Answer::Ok; // the question, then the notice of the exit
    e.window->mnuSave_Click();

    QCOMPARE(e.messages(), (QStringList{kSaveQuestion, kExiting}));
    QVERIFY(e.dialogs.messages[0].message.buttons == Buttons::OkCancel);
    QCOMPARE(e.dialogs.messages[0].message.title, QStringLiteral("Brindle"));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(e.folder.readFile("Settings.bak"), kSettings);
    QByteArray saved = kSettings;
    saved.replace("Tools", "Programs");
    saved += "[New]\r\nkey=value\r\n";
    QCOMPARE(e.folder.settings(), withFlag(saved, "Yes"));

    // The next run restores what was there before the save.
    e.dialogs.messages.clear();
    e.open();
    QSignalSpy endedAgain(e.window.get(), &frmEINI::endProgramRequested);
    e.dialogs.messageAnswers << Answer::Yes << Answer::Ok; // the question, then the notice of the exit
    e.window->mnuRestore_Click();
    QCOMPARE(e.messages(), (QStringList{kRestoreQuestion, kExiting}));
    QVERIFY(e.dialogs.messages[0].message.buttons == Buttons::YesNo);
    QCOMPARE(endedAgain.size(), 1);
    QCOMPARE(e.folder.settings(), withFlag(kSettings, "No"));
    QVERIFY(!e.backupExists());

    // And a restore in the run after that finds no backup.
    e.dialogs.messages.clear();
    e.open();
    e.dialogs.messageAnswers << Answer::Ok;
    e.window->mnuRestore_Click();
    QCOMPARE(e.messages(), QStringList{kNoBackup});
}

void TestFrmEINI::saveCancelledAndExitChangeNothing()
{
    Editor e(kSettings);
    QSignalSpy ended(e.window.get(), &frmEINI::endProgramRequested);
    e.window->textBox()->setPlainText("changed");
    e.dialogs.messageAnswers << Answer::Cancel;
    e.window->mnuSave_Click();
    child<QAction>(e.window.get(), "mnuExit")->trigger();
    QCOMPARE(e.folder.settings(), kSettings);
    QVERIFY(!e.backupExists());
    QCOMPARE(ended.size(), 0);
    QVERIFY(!e.window->isVisible());
}

void TestFrmEINI::restoreWithoutFlag_data()
{
    QTest::addColumn<QByteArray>("flag"); // null: no key
    QTest::addRow("never saved") << QByteArray();
    QTest::addRow("No") << QByteArray("No");
    QTest::addRow("no") << QByteArray("no");
    QTest::addRow("empty") << QByteArray("");
}

void TestFrmEINI::restoreWithoutFlag()
{
    QFETCH(QByteArray, flag);
    const QByteArray settings =
        kSettings + (flag.isNull() ? QByteArray() : "[options]\r\nINIisbackedup=" + flag + "\r\n");
    Editor e(settings);
    e.folder.writeFile("Settings.bak", "[Old]\r\n");
    e.dialogs.messageAnswers << Answer::Ok;
    e.window->mnuRestore_Click();
    QCOMPARE(e.messages(), QStringList{kNoBackup});
    QVERIFY(e.dialogs.messages[0].message.icon == Icon::Exclamation);
    QCOMPARE(e.folder.settings(), settings);
    QVERIFY(e.backupExists());
}

void TestFrmEINI::restoreWithFlagButNoBackupFile()
{
    const QByteArray settings = kSettings + "[options]\r\nINIisbackedup=Yes\r\n";
    Editor e(settings);
    QSignalSpy ended(e.window.get(), &frmEINI::endProgramRequested);
    e.dialogs.messageAnswers << Answer::Ok;
    e.window->mnuRestore_Click(); // only the error is scripted: no question may be asked
    QCOMPARE(e.dialogs.messages.size(), 1);
    QVERIFY(
        e.dialogs.messages[0].message.text.contains(QDir::toNativeSeparators(e.folder.file("Settings.bak"))));
    QCOMPARE(e.folder.settings(), settings);
    QCOMPARE(ended.size(), 0);
}

void TestFrmEINI::restoreAnsweredNo()
{
    const QByteArray settings = kSettings + "[options]\r\nINIisbackedup=Yes\r\n";
    Editor e(settings);
    e.folder.writeFile("Settings.bak", "[Old]\r\n");
    e.dialogs.messageAnswers << Answer::No;
    e.window->mnuRestore_Click();
    QCOMPARE(e.folder.settings(), settings);
    QCOMPARE(e.folder.readFile("Settings.bak"), QByteArray("[Old]\r\n"));
}

void TestFrmEINI::unchangedTextSavesTheSameBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const char* name : {"utf16le.ini", "windows.ini", "lf-only.ini", "cr-only.ini", "bom-utf8.ini"})
        QTest::addRow("%s", name) << test::fixture(QString::fromLatin1(name));
    QTest::addRow("windows-1252") << QByteArray("[combo1]\r\nname=Caf\xe9\r\n");
}

void TestFrmEINI::unchangedTextSavesTheSameBytes()
{
    QFETCH(QByteArray, bytes);
    Editor e(bytes);
    e.dialogs.messageAnswers << Answer::Ok << Answer::Ok; // the question, then the notice of the exit
    e.window->mnuSave_Click();
    QCOMPARE(e.folder.readFile("Settings.bak"), bytes);
    QCOMPARE(e.folder.settings(), withFlag(bytes, "Yes"));
}

void TestFrmEINI::missingSettingsShowsEmptyText()
{
    Editor e;
    QCOMPARE(e.text(), QString());
    e.window->textBox()->setPlainText("[A]\nk=v");
    e.dialogs.messageAnswers << Answer::Ok << Answer::Ok; // the question, then the notice of the exit
    e.window->mnuSave_Click();
    QVERIFY(!e.backupExists()); // there was nothing to keep
    QCOMPARE(e.folder.settings(), withFlag("[A]\r\nk=v", "Yes"));
}

void TestFrmEINI::unreadableSettingsCannotBeSavedOver()
{
    TestFolder folder;
    QVERIFY(QDir(folder.path()).mkdir("Settings.ini"));
    test::FakeDialogs dialogs;
    test::FakeServices services;
    frmEINI window(dialogs, services);
    dialogs.messageAnswers << Answer::Ok;
    window.Form_Load();
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY(dialogs.messages[0].message.text.contains(QDir::toNativeSeparators(folder.file("Settings.ini"))));
    QVERIFY(!test::child<QAction>(&window, "mnuSave")->isEnabled());
    QVERIFY(window.textBox()->isReadOnly());
}

void TestFrmEINI::failedBackupSavesNothing()
{
    Editor e(kSettings);
    QVERIFY(QDir(e.folder.path()).mkdir("Settings.bak")); // cannot be replaced by a file
    QSignalSpy ended(e.window.get(), &frmEINI::endProgramRequested);
    e.window->textBox()->setPlainText("[Other]\nk=v\n");
    e.dialogs.messageAnswers << Answer::Ok << Answer::Ok; // the question, then the failure
    e.window->mnuSave_Click();
    QCOMPARE(e.dialogs.messages.size(), 2);
    QVERIFY(
        e.dialogs.messages[1].message.text.contains(QDir::toNativeSeparators(e.folder.file("Settings.bak"))));
    QVERIFY(e.dialogs.messages[1].message.icon == Icon::Critical);
    QCOMPARE(e.folder.settings(), kSettings);
    QCOMPARE(ended.size(), 0);
}

QTEST_MAIN(TestFrmEINI)
#include "test_frmeini.moc"
