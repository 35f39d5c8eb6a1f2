// SPDX-License-Identifier: GPL-3.0-or-later
// The about window: its texts, and links that open their sites by mouse and keyboard.

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "fakeplatform.h"
#include "findchild.h"
#include "frmHelp.h"
#include "testfolder.h"

using namespace brindle;
using test::child;

namespace {

// Shown holds the fakes before the window because members are built in the order they are
// declared, and the window is constructed with references to dialogs and services. The constructor
// also shows the window and waits until it is exposed, so that clicks, focus and geometry checks
// act on a window that is really on screen.
struct Shown
{
    test::FakeDialogs dialogs;
    test::FakeServices services;
    frmHelp window{dialogs, services};
    Shown()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Converts the Latin-1 name so that call sites can pass plain string literals when looking up
    // a LinkLabel by its object name.
    LinkLabel* link(const char* name) { return child<LinkLabel>(&window, QString::fromLatin1(name)); }
};

} // namespace

class TestFrmHelp : public QObject
{
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    void window();
    void linksOpenTheirSites_data();
    void linksOpenTheirSites();
    void otherLabelsDoNothing();
    void browserFailureIsTold();
    void okCloses();
    void tellsVersionAndWhereSettingsAre();
};

// Each row pairs a label's object name with its whole text. QCOMPARE matches them exactly, so any
// change to the window's wording, spelling or punctuation must be matched here character for
// character.
void TestFrmHelp::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addRow("Label1") << "Label1"
                            << "Brindle";
    QTest::addRow("Label3")
        << "Label3"
        << "This simple program allows you to store your Halo 2 modding programs for quick "
           "access. It also gives you quick access to things that would otherwise take "
           "running through folders or other dialogs, like opening your xbox's FTP and "
           "backing up maps. It was bult with simplicity in mind, while allowing the most "
           "flexibility.";
    QTest::addRow("Label4")
        << "Label4"
        << "To open your programs: Just click on the down arrows on the boxes on the main "
           "window to see your programs. Click one to start it up.";
    QTest::addRow("Label5")
        << "Label5"
        << "To backup your map: Are you modding, and don't want to take the time to copy your mod, make a "
           "new "
           "folder, and paste it there? Well, just click \"Backup your current mod\" and a simple dialog "
           "will pop "
           "up asking for the mapfile you want to make a backup of. Once you've made a backup, you can "
           "restore it "
           "through \"Restore your backup\". It will delete the file you are using and overwrite it with the "
           "backup file.";
    QTest::addRow("Label6") << "Label6"
                            << "To add new programs: Just click \"Setup\" on top of the main window to be "
                               "brought to the setup window. "
                               "In the box that asks for the name of the drop-down box, you can name the "
                               "boxes that appear on the main "
                               "window. By clicking \"Add link\", a window will pop up asking for the name "
                               "of your new addition as "
                               "well as the location. You can go between different boxes using the tabs at "
                               "the top. A more advanced "
                               "\"Edit INI\" Function will be enabled later as soon as I add it.";
    QTest::addRow("Label8")
        << "Label8"
        << "To Quick FTP into your maps folder: In the setup window, just insert your xbox's "
           "FTP settings, then click FTP to your maps on the main window and a browser will "
           "pop up with your Halo 2 map folder.";
    QTest::addRow("Label9")
        << "Label9"
        << "To add your own favorite Halo 2 modding website: The button on the main window "
           "labeled \"Go To Example Modding Site\" is completely configurable for your "
           "favorite Halo 2 moding website. Just insert the name you want displayed and the "
           "URL on the settings window and the button will then point at your website!";
    QTest::addRow("Label10")
        << "Label10"
        << "Check For New Mods: This button points at a website set up to be updated with "
           "downloads for new Halo 2 mods. The website is updated as often as I can do it, "
           "so check there often to see if there are any new additions!";
    QTest::addRow("Label14") << "Label14"
                             << "Recoginition goes to:";
    QTest::addRow("Label16") << "Label16"
                             << ",";
    QTest::addRow("Label17") << "Label17"
                             << ",";
    QTest::addRow("Label18") << "Label18"
                             << ",";
}

// A fresh Shown for each row gives every row its own window and its own fakes, so no row can see
// what another row did.
void TestFrmHelp::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    Shown s;
    QCOMPARE(child<QLabel>(&s.window, name)->text(), text);
}

// Equal minimum and maximum sizes mean the window cannot be resized.
void TestFrmHelp::window()
{
    Shown s;
    QCOMPARE(s.window.windowTitle(), QStringLiteral("About This Program"));
    QCOMPARE(s.window.minimumSize(), s.window.maximumSize());
    // Only the end of Label15 is pinned; the names before the colon are not checked here.
    QVERIFY(child<QLabel>(&s.window, "Label15")->text().endsWith(": testing, hosting and code samples"));
    QCOMPARE(child<QPushButton>(&s.window, "Command1")->text(), QStringLiteral("OK"));
    // A dialog to assistive tools, whose line and commas between the links only decorate.
    QCOMPARE(QAccessible::queryAccessibleInterface(&s.window)->role(), QAccessible::Dialog);
    // The line and the three comma labels must be invisible to assistive tools and have an empty
    // name, so a screen reader skips them. Label14, the heading above the links, is checked below
    // as the case that must stay visible.
    for (const char* mark : {"Line1", "Label16", "Label17", "Label18"}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child<QWidget>(&s.window, mark));
        QVERIFY2(a->state().invisible, mark);
        QCOMPARE(a->text(QAccessible::Name), QString());
    }
    QVERIFY(!QAccessible::queryAccessibleInterface(child<QWidget>(&s.window, "Label14"))->state().invisible);
    // Every text fits the window: nothing is cut at its right or bottom edge.
    for (QWidget* w : s.window.findChildren<QWidget*>())
        QVERIFY2(s.window.rect().contains(w->geometry()), qPrintable(w->objectName()));
}

// Each row gives the link's object name and the exact address that opening it must pass to the
// browser service.
void TestFrmHelp::linksOpenTheirSites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addRow("author") << "Label11"
                            << "http://brindle.example.com/";
    QTest::addRow("community") << "Label12"
                               << "http://modding.example.org/";
    QTest::addRow("new mods host") << "Label13"
                                   << "http://mods.example.net/";
}

// Five opens are expected in all: two mouse clicks, Return, Space and one accessible press. Five
// true answers are queued so that every open reports success and no failure message is raised
// along the way.
void TestFrmHelp::linksOpenTheirSites()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    Shown s;
    s.services.browserAnswers << QList<bool>(5, true); // two clicks, two keys, one accessible press
    LinkLabel* link = child<LinkLabel>(&s.window, name);
    // The links must look like web links: pure blue text and an underlined font.
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(link->font().underline());

    QTest::mouseClick(link, Qt::LeftButton);
    QTest::mouseClick(link, Qt::LeftButton); // each click opens one more
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Return);
    QTest::keyClick(link, Qt::Key_Space);
    // Four copies of the address, one each for the two clicks and the two keys, in that order.
    QCOMPARE(s.services.browsed, QStringList(4, address));
    // TabFocus is tested as a bit, so a focus policy of StrongFocus, which includes it, also
    // passes.
    QVERIFY(link->focusPolicy() & Qt::TabFocus);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(link);
    QCOMPARE(a->role(), QAccessible::Link);
    QCOMPARE(a->text(QAccessible::Name), link->text());
    // The press action through the accessibility interface must count as a fifth open. The window
    // must stay shown afterwards, because opening a link does not close the about window.
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(s.services.browsed.size(), 5);
    QVERIFY(s.window.isVisible());
}

// Plain labels, including the heading and the commas between the links, open no site and show no
// message when clicked.
void TestFrmHelp::otherLabelsDoNothing()
{
    Shown s;
    for (const char* name : {"Label1", "Label3", "Label14", "Label16", "Label18"})
        QTest::mouseClick(child<QLabel>(&s.window, name), Qt::LeftButton);
    QVERIFY(s.services.browsed.isEmpty());
    QVERIFY(s.dialogs.messages.isEmpty());
}

// A single false answer makes the browser open fail. The one queued Ok answers the message box
// that follows, and that message must name the address that could not be opened.
void TestFrmHelp::browserFailureIsTold()
{
    Shown s;
    s.services.browserAnswers << false;
    s.dialogs.messageAnswers << Answer::Ok;
    QTest::mouseClick(s.link("Label12"), Qt::LeftButton);
    QCOMPARE(s.dialogs.messages.size(), 1);
    QVERIFY(s.dialogs.messages[0].message.text.contains("http://modding.example.org/"));
}

// OK hides the window without opening any site.
void TestFrmHelp::okCloses()
{
    Shown s;
    QTest::mouseClick(child<QPushButton>(&s.window, "Command1"), Qt::LeftButton);
    QVERIFY(!s.window.isVisible());
    QVERIFY(s.services.browsed.isEmpty());
}

void TestFrmHelp::tellsVersionAndWhereSettingsAre()
{
    // The folder is declared before the window, so it exists when the window is built and outlives
    // it, since locals are destroyed in reverse order. The label must show the settings file path
    // with native separators.
    test::TestFolder folder; // the program folder of this copy
    Shown s;
    const QString text = child<QLabel>(&s.window, "lblVersion")->text();
    // Only the major version "3." is pinned, so smaller version steps do not break this test.
    QVERIFY2(text.startsWith(QStringLiteral("Version 3.")), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(folder.file("Settings.ini"))), qPrintable(text));
}

// QTEST_MAIN creates the application object and runs each private slot as a test; each _data slot
// supplies the rows for the test of the same name.
QTEST_MAIN(TestFrmHelp)
#include "test_frmhelp.moc"
