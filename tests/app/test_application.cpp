// SPDX-License-Identifier: GPL-3.0-or-later
// The windows together: opening each once, the setup window acting on the main window, and the
// order in which they close.

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "application.h"
#include "fakeplatform.h"
#include "findchild.h"
#include "frmMain.h"
#include "profilestore.h"
#include "testfolder.h"
#include "tworowtabs.h"

using namespace brindle;
using test::child;

namespace {

const QByteArray kSettings = "[Entries]\r\ncombo1=1\r\ncombo2=0\r\ncombo3=0\r\ncombo4=0\r\ncombo5=0\r\n"
                             "combo6=0\r\ncombo7=0\r\ncombo8=0\r\n"
                             "[combo1]\r\nname=Tools\r\nitem1=Edit\r\nlink1=/e\r\n"
                             "[combo6]\r\nvisible=1\r\n"
                             "[Website]\r\nname=Site\r\nURL=http://example.org/\r\n";

// Records the order in which windows get their close event, and whether the main window was
// still shown at that moment.
class CloseOrder : public QObject
{
public:
    explicit CloseOrder(QWidget* main) : main_(main) {}
    QStringList order;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            order << watched->objectName() + (main_->isVisible() ? "" : " after the main window");
        return false;
    }

private:
    QWidget* main_;
};

struct Running
{
    test::TestFolder folder;
    test::FakeDialogs dialogs;
    test::FakeServices services;
    std::unique_ptr<Application> app;

    Running()
    {
        folder.setSettings(kSettings);
        app = std::make_unique<Application>(dialogs, services, [](int) { QFAIL("the program was ended"); });
        app->start();
    }
    frmMain* main() const { return app->mainWindow(); }
    void menu(const char* name) const { child<QAction>(main(), QString::fromLatin1(name))->trigger(); }
    QLineEdit* setupField(const char* name) const
    {
        return child<QLineEdit>(app->setupWindow(), QString::fromLatin1(name));
    }
    // Lets windows closed with delete-on-close go.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void setupTwiceIsOneWindow();
    void helpTwiceIsOneWindow();
    void visibilityActsOnTheMainWindowAtOnce();
    void closingSetupRefreshesTheMainWindow();
    void editorOpensFromSetupOnce();
    void closingMainClosesTheOthersInOrder();
    void closingMainAloneLoadsNothing();
    void editorSaveEndsTheProgram();
    void openedFile_data();
    void openedFile();
    void startRemovesWorkFilesOfKilledRuns();
    // Last: "Exit" ends the event loops of the whole test program.
    void exitEndsAtOnce();
};

void TestApplication::startRemovesWorkFilesOfKilledRuns()
{
    // Left by a killed run: nobody holds them any more. Other hidden files are the user's.
    test::TestFolder folder;
    folder.setSettings(kSettings);
    QVERIFY(QDir(folder.path()).mkdir("Resources"));
    for (const char* name :
         {".brindle-work-Ab12Cd", "Resources/.brindle-work-Ef34Gh", ".hidden", "Resources/MapBackup.bak"})
        folder.writeFile(QString::fromLatin1(name), "x");
    test::FakeDialogs dialogs;
    test::FakeServices services;
    Application app(dialogs, services, [](int) { QFAIL("the program was ended"); });
    app.start();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({".hidden", "Settings.ini"}));
    QCOMPARE(QDir(folder.file("Resources")).entryList(QDir::Files | QDir::Hidden),
             QStringList({"MapBackup.bak"}));
}

void TestApplication::setupTwiceIsOneWindow()
{
    Running r;
    r.menu("mnuSetup");
    QPointer<frmSetup> first = r.app->setupWindow();
    QVERIFY(first && first->isVisible());
    QVERIFY(!first->parent());
    QVERIFY(!first->isModal());
    QCOMPARE(r.setupField("txtBName1")->text(), QStringLiteral("Tools"));

    // Changed behind the window: a second command shows the same window without loading it.
    QByteArray changed = kSettings;
    r.folder.setSettings(changed.replace("name=Tools", "name=Other"));
    settings::clearProfileCache();
    r.menu("mnuSetup");
    QCOMPARE(r.app->setupWindow(), first.data());
    QCOMPARE(r.setupField("txtBName1")->text(), QStringLiteral("Tools"));

    // Closed and opened again: a new window, loaded afresh, on "Box #2" again.
    first->tabs()->setCurrentIndex(5);
    first->close();
    Running::settle();
    QVERIFY(!first);
    QVERIFY(!r.app->setupWindow());
    r.menu("mnuSetup");
    QVERIFY(r.app->setupWindow());
    QCOMPARE(r.app->setupWindow()->tabs()->currentIndex(), 1);
    QCOMPARE(r.setupField("txtBName1")->text(), QStringLiteral("Other"));
}

void TestApplication::helpTwiceIsOneWindow()
{
    Running r;
    r.menu("mnuHelp");
    QPointer<frmHelp> help = r.app->helpWindow();
    QVERIFY(help && help->isVisible() && !help->parent());
    r.menu("mnuHelp");
    QCOMPARE(r.app->helpWindow(), help.data());
    child<QPushButton>(help, "Command1")->click();
    Running::settle();
    QVERIFY(!help);
}

void TestApplication::visibilityActsOnTheMainWindowAtOnce()
{
    Running r;
    QVERIFY(!r.main()->linkBox(6)->isHidden());
    r.menu("mnuSetup");
    child<QPushButton>(r.app->setupWindow(), "cmdVisible6")->click();
    QVERIFY(r.main()->linkBox(6)->isHidden());
    // Closing the setup window leaves it hidden.
    r.app->setupWindow()->close();
    QVERIFY(r.main()->linkBox(6)->isHidden());
}

void TestApplication::closingSetupRefreshesTheMainWindow()
{
    Running r;
    r.menu("mnuSetup");
    r.dialogs.dialogAnswers << QStringLiteral("/opt/new.exe");
    r.dialogs.inputAnswers << QStringLiteral("New");
    child<QPushButton>(r.app->setupWindow(), "cmdAddLink1")->click();
    r.setupField("txtBName4")->setText(QStringLiteral("Fourth"));
    r.setupField("txtFavName")->setText(QStringLiteral("Better Site"));
    // Not before the close.
    QCOMPARE(r.main()->linkBox(1)->count(), 1);
    QCOMPARE(r.main()->linkBox(4)->currentText(), QString());
    QCOMPARE(r.main()->websiteButton()->text(), QStringLiteral("Go To Site"));

    child<QAction>(r.app->setupWindow(), "mnuExit")->trigger();
    QCOMPARE(r.main()->linkBox(1)->count(), 2);
    QCOMPARE(r.main()->linkBox(1)->itemText(1), QStringLiteral("New"));
    QCOMPARE(r.main()->linkBox(4)->currentText(), QStringLiteral("Fourth"));
    QCOMPARE(r.main()->websiteButton()->text(), QStringLiteral("Go To Better Site"));
    QCOMPARE(int(r.main()->entryCounts()[0]), 2);
}

void TestApplication::editorOpensFromSetupOnce()
{
    Running r;
    r.menu("mnuSetup");
    r.dialogs.messageAnswers << Answer::Ok; // the notice before the editor
    child<QAction>(r.app->setupWindow(), "mnuEINI")->trigger();
    QPointer<frmEINI> editor = r.app->editorWindow();
    QVERIFY(editor && editor->isVisible() && !editor->parent());
    QCOMPARE(r.dialogs.messages.size(), 1); // the notice
    const QString text = editor->textBox()->text();
    editor->textBox()->setPlainText(text + "[Typed]\n");

    r.dialogs.messageAnswers << Answer::Ok; // the notice before the editor
    child<QAction>(r.app->setupWindow(), "mnuEINI")->trigger();
    QCOMPARE(r.dialogs.messages.size(), 2); // the notice again, then the same editor, not reloaded
    QCOMPARE(r.app->editorWindow(), editor.data());
    QCOMPARE(editor->textBox()->text(), text + "[Typed]\n");

    // Closing the setup window leaves the editor open.
    r.app->setupWindow()->close();
    QVERIFY(editor->isVisible());
}

void TestApplication::closingMainClosesTheOthersInOrder()
{
    Running r;
    r.main()->show();
    r.menu("mnuHelp");
    r.menu("mnuSetup");
    r.dialogs.messageAnswers << Answer::Ok; // the notice before the editor
    child<QAction>(r.app->setupWindow(), "mnuEINI")->trigger();
    CloseOrder closes(r.main());
    for (QWidget* w :
         std::initializer_list<QWidget*>{r.app->setupWindow(), r.app->helpWindow(), r.app->editorWindow()})
        w->installEventFilter(&closes);
    r.setupField("txtBName2")->setText(QStringLiteral("Second"));

    QVERIFY(r.main()->close());
    QCOMPARE(closes.order, (QStringList{"frmSetup", "frmHelp", "frmEINI"}));
    QVERIFY(!r.main()->isVisible());
    // The setup window's closing handling ran on the main window before it went.
    QCOMPARE(r.main()->linkBox(2)->currentText(), QStringLiteral("Second"));
    Running::settle();
    QVERIFY(!r.app->setupWindow() && !r.app->helpWindow() && !r.app->editorWindow());
}

void TestApplication::closingMainAloneLoadsNothing()
{
    Running r;
    QVERIFY(r.main()->close());
    QVERIFY(!r.app->setupWindow() && !r.app->helpWindow() && !r.app->editorWindow());
    QCOMPARE(r.folder.settings(), kSettings);
}

void TestApplication::editorSaveEndsTheProgram()
{
    Running r;
    r.menu("mnuSetup");
    r.dialogs.messageAnswers << Answer::Ok; // the notice before the editor
    child<QAction>(r.app->setupWindow(), "mnuEINI")->trigger();
    frmEINI* editor = r.app->editorWindow();
    editor->textBox()->setPlainText(editor->textBox()->text().replace("name=Tools", "name=Saved"));
    r.dialogs.messageAnswers << Answer::Ok << Answer::Ok; // the question, then the notice of the exit
    child<QAction>(editor, "mnuSave")->trigger();
    QVERIFY(!r.main()->isVisible());
    QVERIFY(!r.app->setupWindow() || !r.app->setupWindow()->isVisible());
    QVERIFY(!editor->isVisible());
    // The setup window closed after the file was replaced, and refreshed the main window from it.
    QCOMPARE(r.main()->linkBox(1)->currentText(), QStringLiteral("Saved"));
}

void TestApplication::openedFile_data()
{
    QTest::addColumn<QByteArray>("contents"); // the opened file's bytes; null: it does not exist
    QTest::addColumn<QString>("told");        // part of the first message
    QTest::addColumn<bool>("patched");        // the map chosen next holds the patch's bytes

    QTest::newRow("a PPF patch") << test::fixture("ppf/plain.ppf")
                                 << "Please specify the map you want patched" << true;
    QTest::newRow("not a patch") << QByteArray("PPF is a patch format\n") << "is not a PPF patch" << false;
    QTest::newRow("an empty file") << QByteArray("") << "is not a PPF patch" << false;
    QTest::newRow("a missing file") << QByteArray() << "cannot open" << false;
}

void TestApplication::openedFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, told);
    QFETCH(bool, patched);
    Running r;
    r.folder.writeFile("map.bin", test::fixture("ppf/original.bin"));
    const QString opened = r.folder.file("opened.ppf");
    if (!contents.isNull())
        r.folder.writeFile("opened.ppf", contents);
    if (patched)
        r.dialogs.dialogAnswers << r.folder.file("map.bin");
    // The map's prompt and the report, or the refusal alone.
    r.dialogs.messageAnswers << QList<Answer>(patched ? 2 : 1, Answer::Ok);

    r.app->openFile(opened);
    QVERIFY(!r.dialogs.messages.isEmpty());
    QVERIFY2(r.dialogs.messages[0].message.text.contains(told),
             qPrintable(r.dialogs.messages[0].message.text));
    // Only the map is asked for: the patch is the file that was opened.
    QCOMPARE(r.dialogs.dialogFilters.size(), patched ? 1 : 0);
    if (patched) {
        QTRY_COMPARE_WITH_TIMEOUT(r.folder.readFile("map.bin"), test::fixture("ppf/modified.bin"), 20000);
        QTRY_COMPARE(r.dialogs.messages.size(), 2); // the report
    } else {
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.folder.readFile("map.bin"), test::fixture("ppf/original.bin"));
    }
}

void TestApplication::exitEndsAtOnce()
{
    Running r;
    r.menu("mnuSetup");
    QSignalSpy handled(r.app->setupWindow(), &frmSetup::linkBoxesChanged);
    QEventLoop loop;
    QTimer::singleShot(0, r.main(), [&r] { r.menu("mnuExit"); });
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(99); });
    QCOMPARE(loop.exec(), 0);
    QCOMPARE(handled.size(), 0);
    QVERIFY(r.app->setupWindow()->isVisible());
}

QTEST_MAIN(TestApplication)
#include "test_application.moc"
