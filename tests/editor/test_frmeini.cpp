// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "privatetrash.h"
#include "profiletext.h"
#include "qtservices.h"
#include "testfolder.h"

using namespace brindle;
using test::child;
using test::TestFolder;

namespace {

// Compared word for word with what the editor shows, so any change to its wording must be made
// here too.
const QString kSaveQuestion = "This action will overwrite your settings.ini file with the one you just made. "
                              "A backup copy will be made "
                              "and cane be restored by choosing 'Restore' from the toolbar.";
const QString kRestoreQuestion =
    "This action will overwrite the settings.ini file you are currently using, copy "
    "the backup over it, and delete the backup. Continue anyway?";
// Shown after a save or restore that went through, together with endProgramRequested.
const QString kExiting =
    "Now exiting to prevent any memory leaks. Your new settings will be in effect when you "
    "next load the program.";
// Shown when the flag in the settings does not mark a backup as made.
const QString kNoBackup = "No backup to restore from!";

// One box with one entry and the website section, in CRLF lines.
const QByteArray kSettings = "[Entries]\r\ncombo1=1\r\n[combo1]\r\nname=Tools\r\nitem1=Edit\r\nlink1=/e\r\n"
                             "[Website]\r\nname=Site\r\nURL=http://example.org/\r\n";

// The file as the store leaves it after writing the editor's flag.
QByteArray withFlag(const QByteArray& bytes, const char* value)
{
    // The expected bytes are built with ProfileText itself, so these tests check that the flag was
    // set, not where ProfileText places it.
    const std::optional<std::string> changed =
        settings::ProfileText(bytes.toStdString()).withValue("options", "INIisbackedup", value);
    return changed ? QByteArray::fromStdString(*changed) : bytes; // already said so
}

// An editor over a program folder; deleting the backup goes through the real file service.
struct Editor
{
    // A temporary program folder whose Settings.ini and Settings.bak the tests read and write
    // directly.
    TestFolder folder;
    // Records every message box and answers each from messageAnswers in the order queued; a test
    // queues one answer for each message it expects.
    test::FakeDialogs dialogs;
    // Real file services over the fake dialogs, so the backup's removal happens on disk.
    QtServices services{dialogs};
    // Held by pointer so open can replace it with a new window, as a later run of the program
    // would make.
    std::unique_ptr<frmEINI> window;

    // A null array writes no settings file at all; an empty but non-null one would write an empty
    // file.
    explicit Editor(const QByteArray& settings = QByteArray())
    {
        if (!settings.isNull())
            folder.setSettings(settings);
        open();
    }
    void open()
    {
        // Assigning the new window destroys the old one; Form_Load then reads Settings.ini into
        // the text box.
        window = std::make_unique<frmEINI>(dialogs, services);
        window->Form_Load();
    }
    QString text() const { return window->textBox()->text(); }
    // The texts of all messages shown so far, in order, without their titles, icons or buttons.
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
    void saveNoticesAChangeMadeMeanwhile_data();
    void saveNoticesAChangeMadeMeanwhile();
    void unusableSaveOrRestoreIsRefused_data();
    void unusableSaveOrRestoreIsRefused();
};

void TestFrmEINI::window()
{
    Editor e(kSettings);
    QCOMPARE(e.window->windowTitle(), QStringLiteral("Edit INI (Advanced)"));
    QStringList menu;
    for (QAction* a : e.window->menuBar()->actions())
        menu << a->text();
    QCOMPARE(menu, (QStringList{"Save", "Restore", "Exit"}));
    // The text box shows the file with its CRLF line ends turned into LF.
    QCOMPARE(e.text(), QString::fromLatin1(kSettings).replace("\r\n", "\n"));
    // The text box keeps its first size when the window grows.
    e.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.window.get()));
    const QSize box = e.window->textBox()->size();
    e.window->resize(e.window->size() + QSize(200, 200));
    // Lets the resize be laid out before the sizes are compared.
    QCoreApplication::processEvents();
    QCOMPARE(e.window->textBox()->size(), box);
}

void TestFrmEINI::saveThenRestore()
{
    // A trash of the test's own, so the backup the restore removes can be looked for there.
    test::PrivateTrash trash;
    Editor e(kSettings);
    QSignalSpy ended(e.window.get(), &frmEINI::endProgramRequested);
    // The edit is typed with LF line ends; the saved file must come out in CRLF.
    e.window->textBox()->setPlainText(e.text().replace("Tools", "Programs") + "[New]\nkey=value\n");
    e.dialogs.messageAnswers << Answer::Ok << Answer::Ok; // the question, then the notice of the exit
    e.window->mnuSave_Click();

    QCOMPARE(e.messages(), (QStringList{kSaveQuestion, kExiting}));
    // Save is confirmed with OK and Cancel, restore with Yes and No.
    QVERIFY(e.dialogs.messages[0].message.buttons == Buttons::OkCancel);
    QCOMPARE(e.dialogs.messages[0].message.title, QStringLiteral("Brindle"));
    QCOMPARE(ended.size(), 1);
    // The backup holds the file as it was before the save.
    QCOMPARE(e.folder.readFile("Settings.bak"), kSettings);
    QByteArray saved = kSettings;
    saved.replace("Tools", "Programs");
    saved += "[New]\r\nkey=value\r\n";
    // The edited text in CRLF, with the flag set to Yes so a later restore knows a backup exists.
    QCOMPARE(e.folder.settings(), withFlag(saved, "Yes"));

    // The next run restores what was there before the save.
    e.dialogs.messages.clear();
    // A new window, as on the next run; the messages were cleared first so the checks below see
    // only this run's.
    e.open();
    QSignalSpy endedAgain(e.window.get(), &frmEINI::endProgramRequested);
    e.dialogs.messageAnswers << Answer::Yes << Answer::Ok; // the question, then the notice of the exit
    e.window->mnuRestore_Click();
    QCOMPARE(e.messages(), (QStringList{kRestoreQuestion, kExiting}));
    QVERIFY(e.dialogs.messages[0].message.buttons == Buttons::YesNo);
    QCOMPARE(endedAgain.size(), 1);
    // The restore puts back the backup's bytes and sets the flag to No.
    QCOMPARE(e.folder.settings(), withFlag(kSettings, "No"));
    QVERIFY(!e.backupExists());
    // The restored backup is not destroyed: it waits in the trash.
    QCOMPARE(trash.names(), QStringList{"Settings.bak"});
    QFile trashed(trash.file("Settings.bak"));
    QVERIFY(trashed.open(QIODevice::ReadOnly));
    QCOMPARE(trashed.readAll(), kSettings);

    // And a restore in the run after that finds no backup.
    e.dialogs.messages.clear();
    e.open();
    // The flag is now No, so the restore stops at the no-backup message and asks nothing.
    e.dialogs.messageAnswers << Answer::Ok;
    e.window->mnuRestore_Click();
    QCOMPARE(e.messages(), QStringList{kNoBackup});
}

void TestFrmEINI::saveCancelledAndExitChangeNothing()
{
    Editor e(kSettings);
    QSignalSpy ended(e.window.get(), &frmEINI::endProgramRequested);
    e.window->textBox()->setPlainText("changed");
    // Cancel at the save question.
    e.dialogs.messageAnswers << Answer::Cancel;
    e.window->mnuSave_Click();
    // Exit closes the window without writing anything and without ending the program.
    child<QAction>(e.window.get(), "mnuExit")->trigger();
    QCOMPARE(e.folder.settings(), kSettings);
    QVERIFY(!e.backupExists());
    QCOMPARE(ended.size(), 0);
    QVERIFY(!e.window->isVisible());
}

void TestFrmEINI::restoreWithoutFlag_data()
{
    QTest::addColumn<QByteArray>("flag"); // null: no key
    // A missing key, No in either case, or an empty value: none marks a backup, so the
    // Settings.bak written below is left alone.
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
    // The flag says a backup exists, but no Settings.bak is there.
    const QByteArray settings = kSettings + "[options]\r\nINIisbackedup=Yes\r\n";
    Editor e(settings);
    QSignalSpy ended(e.window.get(), &frmEINI::endProgramRequested);
    e.dialogs.messageAnswers << Answer::Ok;
    e.window->mnuRestore_Click(); // only the error is scripted: no question may be asked
    QCOMPARE(e.dialogs.messages.size(), 1);
    // The one error names the missing backup by its native path.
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
    // Answering No leaves both files as they were.
    e.dialogs.messageAnswers << Answer::No;
    e.window->mnuRestore_Click();
    QCOMPARE(e.folder.settings(), settings);
    QCOMPARE(e.folder.readFile("Settings.bak"), QByteArray("[Old]\r\n"));
}

void TestFrmEINI::unchangedTextSavesTheSameBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Fixture files in other encodings and line-end styles: saving the unchanged text must rebuild
    // the exact bytes, with only the flag added.
    for (const char* name : {"utf16le.ini", "windows.ini", "lf-only.ini", "cr-only.ini", "bom-utf8.ini"})
        QTest::addRow("%s", name) << test::fixture(QString::fromLatin1(name));
    // Windows-1252 text, which is not valid UTF-8.
    QTest::addRow("windows-1252") << QByteArray("[combo1]\r\nname=Caf\xe9\r\n");
    // Characters the text box itself takes as line breaks or drops stay where they were.
    QTest::addRow("paragraph separator in a value") << QByteArray("[combo1]\r\nname=a\xE2\x80\xA9"
                                                                  "b\r\nitem1=c\r\n");
    // The NUL is appended on its own because a QByteArray built from a C string stops at the first
    // NUL.
    QTest::addRow("line separator and NUL") << QByteArray("[combo1]\r\nname=a\xE2\x80\xA8"
                                                          "b\r\nitem1=c") +
                                                   '\0' + QByteArray("d\r\n");
}

void TestFrmEINI::unchangedTextSavesTheSameBytes()
{
    QFETCH(QByteArray, bytes);
    Editor e(bytes);
    e.dialogs.messageAnswers << Answer::Ok << Answer::Ok; // the question, then the notice of the exit
    e.window->mnuSave_Click();
    // The backup is the untouched original.
    QCOMPARE(e.folder.readFile("Settings.bak"), bytes);
    QCOMPARE(e.folder.settings(), withFlag(bytes, "Yes"));
}

void TestFrmEINI::missingSettingsShowsEmptyText()
{
    // No Settings.ini in the folder.
    Editor e;
    QCOMPARE(e.text(), QString());
    e.window->textBox()->setPlainText("[A]\nk=v");
    e.dialogs.messageAnswers << Answer::Ok << Answer::Ok; // the question, then the notice of the exit
    e.window->mnuSave_Click();
    QVERIFY(!e.backupExists()); // there was nothing to keep
    // The saved text gets CRLF line ends and the flag.
    QCOMPARE(e.folder.settings(), withFlag("[A]\r\nk=v", "Yes"));
}

void TestFrmEINI::unreadableSettingsCannotBeSavedOver()
{
    TestFolder folder;
    // A folder under the settings file's name makes the file unreadable.
    QVERIFY(QDir(folder.path()).mkdir("Settings.ini"));
    test::FakeDialogs dialogs;
    // Fake services here, since nothing is saved or deleted.
    test::FakeServices services;
    frmEINI window(dialogs, services);
    dialogs.messageAnswers << Answer::Ok;
    // Loading reports the unreadable file by its native path, in a single message.
    window.Form_Load();
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY(dialogs.messages[0].message.text.contains(QDir::toNativeSeparators(folder.file("Settings.ini"))));
    // Save is turned off and the text locked, so the empty text cannot be written over a file that
    // could not be read.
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
    // The failure names the backup path with a critical icon; the settings stay as they were and
    // the program keeps running.
    QVERIFY(e.dialogs.messages[1].message.icon == Icon::Critical);
    QCOMPARE(e.folder.settings(), kSettings);
    QCOMPARE(ended.size(), 0);
}

void TestFrmEINI::saveNoticesAChangeMadeMeanwhile_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addRow("overwrite") << true;
    QTest::addRow("reload") << false;
}

void TestFrmEINI::saveNoticesAChangeMadeMeanwhile()
{
    QFETCH(bool, overwrite);
    // Yes saves over the changed file, No reloads it.
    const Answer choice = overwrite ? Answer::Yes : Answer::No;
    Editor e(kSettings);
    QSignalSpy ended(e.window.get(), &frmEINI::endProgramRequested);
    e.window->textBox()->setPlainText(e.text().replace("Tools", "Programs"));
    // The setup window stores a new password while the editor is open.
    QVERIFY(config::write(config::kXboxPass, QStringLiteral("new secret")));
    // The file as changed behind the editor's back.
    const QByteArray changed = e.folder.settings();
    QVERIFY(changed != kSettings);

    // OK to the save question, then the choice about the changed file.
    e.dialogs.messageAnswers << Answer::Ok << choice;
    if (choice == Answer::Yes)
        e.dialogs.messageAnswers << Answer::Ok; // the notice of the exit
    e.window->mnuSave_Click();
    // Yes adds the exit notice to the two questions.
    QCOMPARE(e.dialogs.messages.size(), choice == Answer::Yes ? 3 : 2);
    const Message& asked = e.dialogs.messages[1].message;
    QVERIFY(asked.buttons == Buttons::YesNo);
    QVERIFY(asked.text.contains(QDir::toNativeSeparators(e.folder.file("Settings.ini"))));
    if (choice == Answer::Yes) {
        // Saved over it, and the changed file is the backup: still there to restore.
        QCOMPARE(e.folder.readFile("Settings.bak"), changed);
        QVERIFY(!e.folder.settings().contains("new secret"));
        QVERIFY(e.folder.settings().contains("Programs"));
        QCOMPARE(ended.size(), 1);
    } else {
        // Nothing saved; the changed file is shown, and a save now writes no question.
        QCOMPARE(e.folder.settings(), changed);
        QVERIFY(!e.backupExists());
        QCOMPARE(ended.size(), 0);
        // Answering No reloads the text box from the changed file.
        QVERIFY(e.text().contains("xboxpass=new secret"));
        e.dialogs.messageAnswers << Answer::Ok << Answer::Ok; // the question, then the notice of the exit
        // The reloaded text matches the disk, so this save asks only the usual question.
        e.window->mnuSave_Click();
        // Apart from the flag, the file is exactly what the other window wrote.
        QCOMPARE(e.folder.settings(), withFlag(changed, "Yes"));
        QCOMPARE(ended.size(), 1);
    }
}

void TestFrmEINI::unusableSaveOrRestoreIsRefused_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QByteArray>("bytes"); // the backup to restore, or the text to save as UTF-8
    QByteArray noise(4096, '\0');
    quint32 x = 2463534242u; // a fixed xorshift sequence: the same noise every run
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    // Control characters in the text: the save asks first, then refuses.
    QTest::addRow("save: control characters") << false << QByteArray("[A]\nk=\x01\x02\n");
    QTest::addRow("restore: random bytes") << true << noise;
    // 70 << 20 is 73,400,320 bytes of 'x'.
    QTest::addRow("restore: 70 MB") << true << QByteArray(70 << 20, 'x');
    // The length 9 is given because the bytes hold NULs that would end a C string.
    QTest::addRow("restore: broken UTF-16") << true << QByteArray("\xFF\xFE[\0A\0]\0\x00\xD8", 9);
}

void TestFrmEINI::unusableSaveOrRestoreIsRefused()
{
    QFETCH(bool, restore);
    QFETCH(QByteArray, bytes);
    const QByteArray settings = kSettings + "[options]\r\nINIisbackedup=Yes\r\n";
    Editor e(settings);
    // For the save row the backup is plain text that must come through untouched.
    e.folder.writeFile("Settings.bak", restore ? bytes : QByteArray("[Old]\r\n"));
    QSignalSpy ended(e.window.get(), &frmEINI::endProgramRequested);
    if (restore) {
        e.dialogs.messageAnswers << Answer::Ok; // the refusal: no question may come first
        e.window->mnuRestore_Click();           // refused before the question
    } else {
        e.window->textBox()->setPlainText(QString::fromUtf8(bytes));
        e.dialogs.messageAnswers << Answer::Ok << Answer::Ok; // the question, then the refusal
        e.window->mnuSave_Click();
    }
    // A restore is refused with one message and no question; a save asks first, then refuses.
    QCOMPARE(e.dialogs.messages.size(), restore ? 1 : 2);
    QVERIFY(e.dialogs.messages.last().message.icon == Icon::Critical);
    // The settings, the backup and the program's run all stay as they were.
    QCOMPARE(e.folder.settings(), settings);
    QCOMPARE(e.folder.readFile("Settings.bak"), restore ? bytes : QByteArray("[Old]\r\n"));
    QCOMPARE(ended.size(), 0);
}

// QTEST_MAIN gives the QApplication that the windows need.
QTEST_MAIN(TestFrmEINI)
#include "test_frmeini.moc"
