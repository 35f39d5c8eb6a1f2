// SPDX-License-Identifier: GPL-3.0-or-later
// The setup window on a scripted platform: its load, the link box editing, the setting fields and
// its closing.

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "config.h"
#include "fakeplatform.h"
#include "findchild.h"
#include "frmSetup.h"
#include "profilestore.h"
#include "testfolder.h"
#include "tworowtabs.h"

using namespace brindle;
using test::child;
using test::FakeDialogs;
using test::TestFolder;

namespace {

// Drives the setup window through a scripted platform and checks both its widgets and the exact
// bytes of the settings file it writes. Each test builds an Opened fixture, which writes a
// settings file, constructs the window over a FakeDialogs and calls Form_Load. Answers for file
// dialogs, prompts and message boxes are queued beforehand, and FakeDialogs fails the test if one
// is missing or left unused. Expected files are derived from the base texts here with withCount
// and withKeys, so comparisons are byte for byte, CRLF line ends included. kCounts0 holds the
// count line of each of the eight boxes, all set to zero.
const QByteArray kCounts0 = "[Entries]\r\ncombo1=0\r\ncombo2=0\r\ncombo3=0\r\ncombo4=0\r\n"
                            "combo5=0\r\ncombo6=0\r\ncombo7=0\r\ncombo8=0\r\n";
// The file a first start leaves behind.
const QByteArray kFirstStart =
    kCounts0 + "[Website]\r\nname=Example Modding Site\r\nURL=http://modding.example.org/\r\n";
// Every key the window writes on opening, so that opening writes nothing more.
const QByteArray kComplete =
    kFirstStart + "[combo1]\r\nname=\r\n[combo2]\r\nname=\r\n[combo3]\r\nname=\r\n[combo4]\r\nname=\r\n"
                  "[combo5]\r\nname=\r\n[combo6]\r\nname=\r\n[combo7]\r\nname=\r\n[combo8]\r\nname=\r\n"
                  "[FTP]\r\nxboxip=\r\nxboxuser=\r\nxboxpass=\r\nremotefolder=\r\n"
                  "[Other]\r\nmodfolder=\r\n";

// The file with box n's count set to `count`.
QByteArray withCount(QByteArray file, int n, const QByteArray& count)
{
    // The leading newline anchors the match to the start of a line, so only the count line under
    // [Entries] is found, never the "[comboN]" section header. The file must contain that line.
    const QByteArray key = "\ncombo" + QByteArray::number(n) + "=";
    // The value starts just past the "=" and runs to the next CRLF. For example, with n=3 and
    // count "9", "combo3=0" becomes "combo3=9". An empty count leaves "combo3=" with no value.
    const qsizetype at = file.indexOf(key) + key.size();
    file.replace(at, file.indexOf("\r\n", at) - at, count);
    return file;
}

// The file with these key lines added to box n's section.
QByteArray withKeys(QByteArray file, int n, const QByteArray& lines)
{
    // Matching "name=" with an empty value means this only works on sections still holding their
    // empty name, as in kComplete.
    const QByteArray section = "[combo" + QByteArray::number(n) + "]\r\nname=\r\n";
    // The lines go right after the name line, so they come before the next section header and stay
    // inside box n's section.
    file.insert(file.indexOf(section) + section.size(), lines);
    return file;
}

// Collects the list's item texts in row order, so a whole list can be compared with one QCOMPARE.
QStringList lines(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Reads the value back from the settings file rather than from a widget, so the tests check what
// the window actually wrote.
QString stored(const config::Key& key)
{
    return config::readWhole(key);
}

// An opened setup window over a settings file.
struct Opened
{
    // The members are constructed in declaration order and destroyed in reverse. The folder and
    // dialogs therefore exist before the window and outlive it, and FakeDialogs' leftover check
    // runs only after the window is gone.
    TestFolder folder;
    FakeDialogs dialogs;
    std::unique_ptr<frmSetup> window;

    // The file is written before the window exists. Loading happens only in the explicit Form_Load
    // call, which matches how the tests expect the window to be driven.
    explicit Opened(const QByteArray& settings)
    {
        folder.setSettings(settings);
        window = std::make_unique<frmSetup>(dialogs);
        window->Form_Load();
    }
    // Looks up a descendant of the window by its object name through test::child. The widget names
    // the window uses are the names the tests query.
    template <typename T> T* get(const QString& name) const { return child<T>(window.get(), name); }
    QListWidget* list(int n) const { return get<QListWidget>(QStringLiteral("List%1").arg(n)); }
    // Builds names such as "cmdAddLink2" from a prefix and the box number.
    QPushButton* button(const char* name, int n) const
    {
        return get<QPushButton>(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(n));
    }
    // Some tests need a shown window so that real mouse clicks, key focus and layout sizes work. A
    // failing QVERIFY here returns only from show(), not from the calling test.
    void show() const
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Replaces the file behind the window's back, as the editor or another program would.
    void replaceSettings(const QByteArray& bytes) const
    {
        // Clearing the profile cache afterwards makes the window's next read see these bytes
        // rather than values read earlier.
        folder.setSettings(bytes);
        settings::clearProfileCache();
    }
};

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows that the slot of the
// same name runs once per row.
class TestFrmSetup : public QObject
{
    Q_OBJECT
private slots:
    void controlsAndCaptions();
    void firstOpeningCreatesEmptyKeysInOrder();
    void loadFillsListsFromCounts_data();
    void loadFillsListsFromCounts();
    void loadKeepsLongValuesItCannotShowWhole();
    void addWritesEntryThenCount();
    void addWithCancelledDialogFirst();
    void addReusesStaleFileName();
    void addWithCancelledPrompt();
    void removeThenAddOverwritesLeftovers();
    void removeUsesTheList();
    void removeFromEmptyList();
    void addRefusedWhenCountDoesNotFit_data();
    void addRefusedWhenCountDoesNotFit();
    void addToBrokenCountStartsAtOne();
    void editEntry_data();
    void editEntry();
    void editByKeyboard();
    void visibility_data();
    void visibility();
    void typingWritesEachChange();
    void ipBoxTakesFifteen();
    void pasteIsKeptWhole();
    void siteNameGoesToTheMainWindowsKey();
    void closeRefreshesMainWindow();
    void menuCommands();
};

// Checks the fixed structure: eight tabs, each page holding its own list, name field and buttons,
// the group captions, the label buddies, the two menu entries and a fixed window size.
void TestFrmSetup::controlsAndCaptions()
{
    Opened s(kComplete);
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Setup"));
    QCOMPARE(s.window->objectName(), QStringLiteral("frmSetup"));
    QCOMPARE(s.window->tabs()->count(), 8);
    for (int n = 1; n <= 8; ++n) {
        QCOMPARE(s.window->tabs()->tab(n - 1)->text(), QStringLiteral("Box #%1").arg(n));
        QCOMPARE(s.button("cmdVisible", n)->text(), QStringLiteral("Visible"));
        QCOMPARE(s.button("cmdAddLink", n)->text(), QStringLiteral("Add a link"));
        QCOMPARE(s.button("cmdRemoveLink", n)->text(), QStringLiteral("Remove a link"));
        // Each page holds its own controls.
        QWidget* page = s.window->tabs()->page(n - 1);
        QVERIFY(page->isAncestorOf(s.list(n)));
        QVERIFY(page->isAncestorOf(s.get<QLineEdit>(QStringLiteral("txtBName%1").arg(n))));
        QVERIFY(!s.get<QLineEdit>(QStringLiteral("txtBName%1").arg(n))->accessibleName().isEmpty());
    }
    // After loading, the second tab is the current one, not the first.
    QCOMPARE(s.window->tabs()->currentIndex(), 1); // "Box #2"
    QCOMPARE(s.get<QGroupBox>("frmFTP")->title(), QStringLiteral("Xbox FTP Settings"));
    QCOMPARE(s.get<QGroupBox>("Frame1")->title(), QStringLiteral("Where Is Your Halo 2 Modding Folder?"));
    QCOMPARE(s.get<QGroupBox>("frmWebiste")->title(),
             QStringLiteral("Define Your Favorite Halo 2 Modding Website"));
    // The password field shows its text plainly rather than masking it.
    QCOMPARE(s.get<QLineEdit>("txtPass")->echoMode(), QLineEdit::Normal);
    // Every labelled field is its label's buddy.
    const QStringList labelled{"txtXboxIP",       "txtUser",    "txtPass",
                               "txtRemoteFolder", "txtFavName", "txtFavURL"};
    for (const QString& name : labelled) {
        bool found = false;
        // Passes if any label in the window names this field as its buddy.
        for (QLabel* label : s.window->findChildren<QLabel*>())
            found = found || label->buddy() == s.get<QLineEdit>(name);
        QVERIFY2(found, qPrintable(name));
    }
    const QList<QAction*> menu = s.window->menuBar()->actions();
    QCOMPARE(menu.size(), 2);
    QCOMPARE(menu[0]->text(), QStringLiteral("Edit INI..."));
    QCOMPARE(menu[1]->text(), QStringLiteral("Exit"));
    // Fixed size.
    s.show();
    // The size can only be compared reliably once the window is shown and laid out.
    QCOMPARE(s.window->minimumSize(), s.window->maximumSize());
}

// Opening over the file a first start leaves behind must add each missing key with an empty value
// and produce exactly kComplete.
void TestFrmSetup::firstOpeningCreatesEmptyKeysInOrder()
{
    Opened s(kFirstStart);
    // New sections go to the end of the file and new keys to the end of their section, so the
    // file shows the order of the writes.
    QCOMPARE(s.folder.settings(), kComplete);
    for (int n = 1; n <= 8; ++n) {
        QCOMPARE(s.list(n)->count(), 0);
        QCOMPARE(s.get<QLineEdit>(QStringLiteral("txtBName%1").arg(n))->text(), QString());
    }
    QCOMPARE(s.get<QLineEdit>("txtFavName")->text(), QStringLiteral("Example Modding Site"));
    QCOMPARE(s.get<QLineEdit>("txtFavURL")->text(), QStringLiteral("http://modding.example.org/"));
    QCOMPARE(s.get<QLineEdit>("txtXboxIP")->text(), QString());
    QCOMPARE(s.get<QLineEdit>("txtModFolder")->text(), QString());

    // A second opening finds every key and changes nothing.
    s.window = std::make_unique<frmSetup>(s.dialogs);
    // The new window is built before the old one is destroyed by the assignment. Its load over
    // kComplete must write nothing, which proves the keys it needs are all present.
    s.window->Form_Load();
    QCOMPARE(s.folder.settings(), kComplete);
}

// The box's count decides how many item lines are read. Missing items show as empty lines, a count
// that is not a positive number shows nothing, and each text is cut to 63 characters in the list.
void TestFrmSetup::loadFillsListsFromCounts_data()
{
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("fewer than stored")
        << QByteArray("2") << QByteArray("item1=a\r\nitem2=b\r\nitem3=c\r\nitem4=d\r\n")
        << QStringList{"a", "b"};
    // A count of 3 with only item1 stored gives "a" followed by two empty lines, because item2 and
    // item3 are read as empty.
    QTest::addRow("more than stored")
        << QByteArray("3") << QByteArray("item1=a\r\n") << QStringList{"a", "", ""};
    QTest::addRow("zero") << QByteArray("0") << QByteArray("item1=a\r\n") << QStringList{};
    QTest::addRow("negative") << QByteArray("-4") << QByteArray("item1=a\r\n") << QStringList{};
    QTest::addRow("not a number") << QByteArray("3x") << QByteArray("item1=a\r\n") << QStringList{};
    QTest::addRow("empty") << QByteArray("") << QByteArray("item1=a\r\n") << QStringList{};
    // 70 stored characters show as the first 63.
    QTest::addRow("cut to 63") << QByteArray("1") << QByteArray("item1=" + QByteArray(70, 'x') + "\r\n")
                               << QStringList{QString(63, u'x')};
}

void TestFrmSetup::loadFillsListsFromCounts()
{
    QFETCH(QByteArray, count);
    QFETCH(QByteArray, items);
    QFETCH(QStringList, expected);
    // The file is kComplete with box 3's count replaced and its item lines placed in its section.
    // Box 2 is checked to show that the other boxes stay empty.
    Opened s(withKeys(withCount(kComplete, 3, count), 3, items));
    QCOMPARE(lines(s.list(3)), expected);
    QCOMPARE(s.list(2)->count(), 0);
}

// The fields must show long values whole, and loading must leave every byte of the file as it was.
void TestFrmSetup::loadKeepsLongValuesItCannotShowWhole()
{
    // A 15-character address shows whole; an address longer than 63 characters, which the
    // favourite-site button opens whole, must not be stored back shortened.
    const QByteArray url = "http://modding.example.org/" + QByteArray(80, 'p') + "/index.html";
    QByteArray file = kComplete;
    // An address stored longer than the box takes, by hand, is kept whole too.
    file.replace("xboxip=\r\n", "xboxip=192.168.100.200:2121\r\n");
    file.replace("URL=http://modding.example.org/\r\n", "URL=" + url + "\r\n");
    // Values set longer than their readers' widths through the settings file editor stay whole.
    const QByteArray longer = "/home/modder/" + QByteArray(200, 'm');
    file.replace("modfolder=\r\n", "modfolder=" + longer + "\r\n");
    file.replace("remotefolder=\r\n", "remotefolder=" + longer + "\r\n");
    file.replace("xboxpass=\r\n", "xboxpass=" + QByteArray(40, 'p') + "\r\n");
    file.replace("[combo4]\r\nname=\r\n", "[combo4]\r\nname=" + QByteArray(70, 'n') + "\r\n");
    Opened s(file);
    QCOMPARE(s.get<QLineEdit>("txtXboxIP")->text(), QStringLiteral("192.168.100.200:2121"));
    QCOMPARE(s.get<QLineEdit>("txtFavURL")->text(), QString::fromLatin1(url));
    QCOMPARE(s.get<QLineEdit>("txtModFolder")->text(), QString::fromLatin1(longer));
    // The file still equals the file written before loading, so no field stored back a shortened
    // copy of its value.
    QCOMPARE(s.folder.settings(), file);
}

// Adding an entry asks for a program file, then for a name. It writes itemN and linkN for the next
// N at the end of the box's section, then raises the count.
void TestFrmSetup::addWritesEntryThenCount()
{
    Opened s(withKeys(withCount(kComplete, 2, "2"), 2, "item1=One\r\nlink1=/a\r\nitem2=Two\r\nlink2=/b\r\n"));
    const QByteArray before = s.folder.settings();
    s.dialogs.dialogAnswers << QStringLiteral("/opt/tools/tool.exe");
    s.dialogs.inputAnswers << QStringLiteral("Tool");
    s.button("cmdAddLink", 2)->click();

    // The file dialog's filter is a single string of description|pattern pairs.
    QCOMPARE(s.dialogs.dialogFilters, QStringList{"Executables (*.exe)|*.exe|All files (*)|*"});
    QCOMPARE(s.dialogs.prompts, QStringList{"Specify a name for your new link"});
    // The new entry's keys at the end of its section, in the order written; then the count.
    QByteArray expected = withCount(before, 2, "3");
    const QByteArray last = "link2=/b\r\n";
    expected.insert(expected.indexOf(last) + last.size(), "item3=Tool\r\nlink3=/opt/tools/tool.exe\r\n");
    QCOMPARE(s.folder.settings(), expected);
    QCOMPARE(lines(s.list(2)), (QStringList{"One", "Two", "Tool"}));
}

// On a fresh window, cancelling the file dialog before any program was picked shows an error and
// neither prompts nor writes anything.
void TestFrmSetup::addWithCancelledDialogFirst()
{
    Opened s(kComplete);
    s.dialogs.dialogAnswers << std::nullopt;
    s.dialogs.messageAnswers << Answer::Ok;
    s.button("cmdAddLink", 1)->click();
    QCOMPARE(s.dialogs.messages.size(), 1);
    const Message& m = s.dialogs.messages[0].message;
    QCOMPARE(m.text, QStringLiteral("Please specify a program to load!"));
    QCOMPARE(m.title, QStringLiteral("Error"));
    // The box must be a critical error box with an OK button only.
    QVERIFY(m.icon == Icon::Critical && m.buttons == Buttons::Ok);
    QVERIFY(s.dialogs.prompts.isEmpty());
    QCOMPARE(s.folder.settings(), kComplete);
}

// The first add stores its picked file. The second add's dialog is cancelled, and the window falls
// back on that stale file name instead of showing an error.
void TestFrmSetup::addReusesStaleFileName()
{
    Opened s(kComplete);
    s.dialogs.dialogAnswers << QStringLiteral("/opt/first.exe") << std::nullopt;
    s.dialogs.inputAnswers << QStringLiteral("First") << QStringLiteral("Again");
    s.button("cmdAddLink", 1)->click();
    s.button("cmdAddLink", 4)->click(); // cancelled: the file picked before is used
    QVERIFY(s.dialogs.messages.isEmpty());
    // The entry lands in box 4 as its first entry, with box 1's earlier file and the new name.
    QCOMPARE(stored(config::boxLink(4, 1)), QStringLiteral("/opt/first.exe"));
    QCOMPARE(stored(config::boxItem(4, 1)), QStringLiteral("Again"));
    QCOMPARE(stored(config::boxCount(4)), QStringLiteral("1"));
}

// Cancelling the name prompt still adds the entry, with an empty item text, so the list gains one
// empty line.
void TestFrmSetup::addWithCancelledPrompt()
{
    Opened s(kComplete);
    s.dialogs.dialogAnswers << QStringLiteral("/opt/tool.exe");
    s.dialogs.inputAnswers << std::nullopt;
    s.button("cmdAddLink", 5)->click();
    QCOMPARE(lines(s.list(5)), QStringList{QString()});
    QVERIFY(s.folder.settings().contains("[combo5]\r\nname=\r\nitem1=\r\nlink1=/opt/tool.exe\r\n"));
    QCOMPARE(stored(config::boxCount(5)), QStringLiteral("1"));
}

// Removing an entry only lowers the count and leaves the last entry's keys in the file. A later
// add reuses that number and overwrites them in place.
void TestFrmSetup::removeThenAddOverwritesLeftovers()
{
    Opened s(withKeys(withCount(kComplete, 1, "3"), 1,
                      "item1=a\r\nlink1=/a\r\nitem2=b\r\nlink2=/b\r\nitem3=c\r\nlink3=/c\r\n"));
    s.button("cmdRemoveLink", 1)->click();
    QCOMPARE(lines(s.list(1)), (QStringList{"a", "b"}));
    QCOMPARE(stored(config::boxCount(1)), QStringLiteral("2"));
    QCOMPARE(stored(config::boxItem(1, 3)), QStringLiteral("c"));
    QCOMPARE(stored(config::boxLink(1, 3)), QStringLiteral("/c"));

    s.dialogs.dialogAnswers << QStringLiteral("/new");
    s.dialogs.inputAnswers << QStringLiteral("new");
    s.button("cmdAddLink", 1)->click();
    QCOMPARE(stored(config::boxCount(1)), QStringLiteral("3"));
    QCOMPARE(stored(config::boxItem(1, 3)), QStringLiteral("new"));
    QCOMPARE(stored(config::boxLink(1, 3)), QStringLiteral("/new"));
    // Only one "item3=" in the file shows that the old key was overwritten, not duplicated.
    QCOMPARE(s.folder.settings().count("item3="), 1);
    QCOMPARE(lines(s.list(1)), (QStringList{"a", "b", "new"}));
}

// The count on removal comes from the list, not the file. The list was loaded with 4 entries, and
// the file was then changed to 9, so removing writes 4 - 1 = 3 and not 8.
void TestFrmSetup::removeUsesTheList()
{
    Opened s(withCount(kComplete, 6, "4"));
    s.replaceSettings(withCount(s.folder.settings(), 6, "9"));
    s.button("cmdRemoveLink", 6)->click();
    QCOMPARE(stored(config::boxCount(6)), QStringLiteral("3"));
    QCOMPARE(s.list(6)->count(), 3);
}

// Removing from an empty list shows a message and leaves the file unchanged.
void TestFrmSetup::removeFromEmptyList()
{
    Opened s(kComplete);
    s.dialogs.messageAnswers << Answer::Ok;
    s.button("cmdRemoveLink", 3)->click();
    QCOMPARE(s.folder.settings(), kComplete);
    QCOMPARE(s.dialogs.messages.size(), 1);
    QVERIFY(s.dialogs.messages[0].message.text.contains("no link to remove"));
}

// Counts of 999 and above leave no room for another entry.
void TestFrmSetup::addRefusedWhenCountDoesNotFit_data()
{
    QTest::addColumn<QByteArray>("count");
    QTest::addRow("999") << QByteArray("999");
    QTest::addRow("1000") << QByteArray("1000");
    QTest::addRow("largest") << QByteArray("32767");
}

void TestFrmSetup::addRefusedWhenCountDoesNotFit()
{
    QFETCH(QByteArray, count);
    // The item100 keys give the file content that a wrong write would disturb. The file is
    // compared whole afterwards.
    const QByteArray file = withKeys(withCount(kComplete, 7, count), 7, "item100=kept\r\nlink100=/kept\r\n");
    Opened s(file);
    s.dialogs.messageAnswers << Answer::Ok;
    // No dialog answer is queued, so opening a file dialog would make FakeDialogs fail the test.
    s.button("cmdAddLink", 7)->click(); // no dialog is scripted: none may open
    QCOMPARE(s.dialogs.messages.size(), 1);
    QVERIFY(s.dialogs.messages[0].message.text.contains("999"));
    QCOMPARE(s.folder.settings(), file);
}

// A count that is not a number is read as zero, so the first add writes entry 1 and a count of 1.
void TestFrmSetup::addToBrokenCountStartsAtOne()
{
    Opened s(withCount(kComplete, 8, "x"));
    s.dialogs.dialogAnswers << QStringLiteral("/t");
    s.dialogs.inputAnswers << QStringLiteral("t");
    s.button("cmdAddLink", 8)->click();
    QCOMPARE(stored(config::boxCount(8)), QStringLiteral("1"));
    QCOMPARE(stored(config::boxItem(8, 1)), QStringLiteral("t"));
    QCOMPARE(lines(s.list(8)), QStringList{"t"});
}

// Clicking a list line re-picks its program and name. The entry is rewritten only when both the
// dialog and the prompt are answered; an empty name still counts as an answer.
void TestFrmSetup::editEntry_data()
{
    QTest::addColumn<std::optional<QString>>("file");
    QTest::addColumn<bool>("prompted");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<bool>("written");
    QTest::addRow("both answered") << std::optional<QString>("/new.exe") << true
                                   << std::optional<QString>("New") << true;
    QTest::addRow("empty name") << std::optional<QString>("/new.exe") << true << std::optional<QString>("")
                                << true;
    // With the dialog cancelled, no prompt follows, so no input answer is queued.
    QTest::addRow("dialog cancelled")
        << std::optional<QString>() << false << std::optional<QString>() << false;
    QTest::addRow("prompt cancelled")
        << std::optional<QString>("/new.exe") << true << std::optional<QString>() << false;
}

void TestFrmSetup::editEntry()
{
    QFETCH(std::optional<QString>, file);
    QFETCH(bool, prompted);
    QFETCH(std::optional<QString>, name);
    QFETCH(bool, written);
    const QByteArray settings =
        withKeys(withCount(kComplete, 4, "3"), 4,
                 "item1=a\r\nlink1=/a\r\nitem2=b\r\nlink2=/b\r\nitem3=c\r\nlink3=/c\r\n");
    Opened s(settings);
    // The window is shown and box 4's page made current so the list is visible and the click
    // position is real.
    s.show();
    s.window->tabs()->setCurrentIndex(3);
    // The dialog answer is queued even when empty; an empty optional scripts a cancel.
    s.dialogs.dialogAnswers << file;
    if (prompted)
        s.dialogs.inputAnswers << name;
    QListWidget* list = s.list(4);
    // Row 1 is the second line, so entry 2's keys (item2, link2) are the ones edited.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());

    // The edit prompt uses different wording from the add prompt.
    if (prompted)
        QCOMPARE(s.dialogs.prompts, QStringList{"Enter a name for your new item."});
    if (written) {
        QCOMPARE(stored(config::boxItem(4, 2)), *name);
        QCOMPARE(stored(config::boxLink(4, 2)), *file);
    } else {
        QCOMPARE(s.folder.settings(), settings);
    }
    QCOMPARE(stored(config::boxCount(4)), QStringLiteral("3"));
    // Even after a write the list keeps showing the old texts, because it is not reloaded.
    QCOMPARE(lines(list), (QStringList{"a", "b", "c"})); // not refilled
}

void TestFrmSetup::editByKeyboard()
{
    Opened s(withKeys(withCount(kComplete, 2, "2"), 2, "item1=a\r\nlink1=/a\r\nitem2=b\r\nlink2=/b\r\n"));
    s.show();
    QListWidget* list = s.list(2);
    // If this programmatic selection started an edit, it would consume the queued answers on entry
    // 1 and the checks below would fail.
    list->setCurrentRow(0); // the program selecting a line edits nothing
    s.dialogs.dialogAnswers << QStringLiteral("/k.exe");
    s.dialogs.inputAnswers << QStringLiteral("k");
    // Moving the current row with the keyboard edits the newly selected entry, here entry 2.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(stored(config::boxItem(2, 2)), QStringLiteral("k"));
    QCOMPARE(stored(config::boxLink(2, 2)), QStringLiteral("/k.exe"));
    QCOMPARE(stored(config::boxItem(2, 1)), QStringLiteral("a"));
}

void TestFrmSetup::visibility_data()
{
    // A null QByteArray means the box has no visible key at all, checked with isNull below.
    QTest::addColumn<QByteArray>("flag");   // empty: no key
    QTest::addColumn<QList<bool>>("shown"); // what the main window is told, click by click
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("stored");
    QTest::addRow("shown") << QByteArray("1") << QList<bool>{false, true}
                           << QStringList{"Invisible", "Visible"} << QStringList{"0", "1"};
    QTest::addRow("hidden") << QByteArray("0") << QList<bool>{true, false}
                            << QStringList{"Visible", "Invisible"} << QStringList{"1", "0"};
    // A stored "10" behaves like "1": the first click hides the box.
    QTest::addRow("10 reads as 1") << QByteArray("10") << QList<bool>{false, true}
                                   << QStringList{"Invisible", "Visible"} << QStringList{"0", "1"};
    // Without the key, clicks change nothing: the caption stays "Visible", nothing is stored and
    // no signal is sent.
    QTest::addRow("missing") << QByteArray() << QList<bool>{} << QStringList{"Visible", "Visible"}
                             << QStringList{"", ""};
}

void TestFrmSetup::visibility()
{
    QFETCH(QByteArray, flag);
    QFETCH(QList<bool>, shown);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, stored);
    // The visible key is placed in box 6's section only when the row gives a flag.
    const QByteArray file = flag.isNull() ? kComplete : withKeys(kComplete, 6, "visible=" + flag + "\r\n");
    Opened s(file);
    QSignalSpy told(s.window.get(), &frmSetup::boxVisibilityChanged);
    QPushButton* button = s.button("cmdVisible", 6);
    // The caption starts as "Visible" on load whatever the file holds. The stored flag decides
    // only what the first click does.
    QCOMPARE(button->text(), QStringLiteral("Visible")); // whatever the file says
    for (int click = 0; click < 2; ++click) {
        button->click();
        QCOMPARE(button->text(), captions[click]);
        // Each click stores the new state: "1" means shown, "0" hidden. For the "shown" row the
        // first click stores "0" and captions the button "Invisible".
        QCOMPARE(config::readWhole(config::boxVisible(6)), stored[click]);
        // Assistive tools hear a toggle with a steady name and the caption as its state.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("Box 6 visible"));
        QVERIFY(spoken->state().checkable);
        // The accessible checked state follows the caption: checked exactly when it reads
        // "Visible".
        QCOMPARE(bool(spoken->state().checked), captions[click] == QStringLiteral("Visible"));
    }
    QCOMPARE(told.size(), shown.size());
    for (int i = 0; i < told.size(); ++i) {
        // Each signal carries the box number first and whether it is now shown second.
        QCOMPARE(told[i][0].toInt(), 6);
        QCOMPARE(told[i][1].toBool(), shown[i]);
    }
    // With no key present, the clicks must not have written one.
    if (flag.isNull())
        QCOMPARE(s.folder.settings(), file);
}

// Each keystroke writes the field's key at once. Reading the key after every key press sees "a",
// "ab", then "abc".
void TestFrmSetup::typingWritesEachChange()
{
    Opened s(kComplete);
    s.show();
    QLineEdit* name = s.get<QLineEdit>("txtBName2");
    name->setFocus();
    QStringList seen;
    for (char c : {'a', 'b', 'c'}) {
        QTest::keyClick(name, c);
        seen << stored(config::boxName(2));
    }
    QCOMPARE(seen, (QStringList{"a", "ab", "abc"}));
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Delete);
    // Clearing the field keeps the key, with an empty value, rather than removing it.
    QVERIFY(s.folder.settings().contains("[combo2]\r\nname=\r\n"));

    // Every field writes its own key, exactly as typed.
    const QList<std::pair<QString, config::Key>> fields{
        {"txtXboxIP", config::kXboxIp},       {"txtUser", config::kXboxUser},
        {"txtPass", config::kXboxPass},       {"txtRemoteFolder", config::kRemoteFolder},
        {"txtModFolder", config::kModFolder}, {"txtFavURL", config::kSiteUrl}};
    for (const auto& [field, key] : fields) {
        QLineEdit* edit = s.get<QLineEdit>(field);
        edit->clear();
        // Spaces, a slash and upper case go in unchanged, showing that no field trims or reformats
        // its text.
        QTest::keyClicks(edit, QStringLiteral("a b/C"));
        QVERIFY2(config::readWhole(key) == QStringLiteral("a b/C"), qPrintable(field));
    }
}

void TestFrmSetup::ipBoxTakesFifteen()
{
    Opened s(kComplete);
    s.show();
    QLineEdit* ip = s.get<QLineEdit>("txtXboxIP");
    QTest::keyClicks(ip, QStringLiteral("192.168.100.2001234"));
    QCOMPARE(ip->text(), QStringLiteral("192.168.100.200"));
    QCOMPARE(stored(config::kXboxIp), QStringLiteral("192.168.100.200"));

    // A longer paste is refused whole with a word, not cut to another address.
    ip->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("10.0.0.1234567890123"));
    s.dialogs.messageAnswers << Answer::Ok;
    ip->paste();
    // The refusal message may come after paste() returns, so the count is polled until it appears.
    QTRY_COMPARE(s.dialogs.messages.size(), 1);
    QVERIFY(s.dialogs.messages[0].message.text.contains(QStringLiteral("at most 15 characters")));
    // The refused paste leaves the field and its key empty, rather than storing a shortened
    // address.
    QCOMPARE(ip->text(), QString());
    QCOMPARE(stored(config::kXboxIp), QString());
}

void TestFrmSetup::pasteIsKeptWhole()
{
    // A paste of 1 MiB is stored and read back whole, by this window and by the others.
    Opened s(kComplete);
    // 1 << 20 is 1048576 characters, plus the three of "/F/".
    const QString huge = QStringLiteral("/F/") + QString(1 << 20, u'm');
    QGuiApplication::clipboard()->setText(huge);
    const QList<std::pair<QString, config::Key>> fields{{"txtRemoteFolder", config::kRemoteFolder},
                                                        {"txtPass", config::kXboxPass},
                                                        {"txtBName5", config::boxName(5)}};
    for (const auto& [field, key] : fields) {
        QLineEdit* edit = s.get<QLineEdit>(field);
        edit->clear();
        edit->paste();
        QCOMPARE(edit->text().size(), huge.size());
        QVERIFY2(config::readWhole(key) == huge, qPrintable(field));
    }
    // config::read returns the same value in full, so other windows reading the key get all of it.
    QCOMPARE(config::read(config::kRemoteFolder), huge);
    QVERIFY(s.dialogs.messages.isEmpty());

    // Opened again, the fields show the whole values and store them back unchanged.
    const QByteArray before = s.folder.settings();
    // A second fixture over the saved bytes loads them, and its file must come out unchanged.
    Opened again(before);
    QCOMPARE(again.get<QLineEdit>("txtPass")->text(), huge);
    QCOMPARE(again.folder.settings(), before);
}

// The site name field writes the name key in the [Website] section, which holds the favourite
// site's name.
void TestFrmSetup::siteNameGoesToTheMainWindowsKey()
{
    Opened s(kComplete);
    QLineEdit* site = s.get<QLineEdit>("txtFavName");
    site->setText(QStringLiteral("My Site"));
    QCOMPARE(config::read(config::kSiteName), QStringLiteral("My Site"));
    QVERIFY(s.folder.settings().contains("[Website]\r\nname=My Site\r\n"));
}

void TestFrmSetup::closeRefreshesMainWindow()
{
    Opened s(kComplete);
    QStringList order;
    QString caption;
    // Both signals record their order, and the site name's text is kept for the check below.
    connect(s.window.get(), &frmSetup::linkBoxesChanged, this, [&] { order << "boxes"; });
    connect(s.window.get(), &frmSetup::siteNameChanged, this, [&](const QString& name) {
        order << "site";
        caption = name;
    });
    const QString forty = QStringLiteral("A favourite site with a forty-char name");
    // Setting the text emits neither signal. They are sent only when the window closes.
    s.get<QLineEdit>("txtFavName")->setText(forty + u'!');
    QVERIFY(order.isEmpty());
    s.show();
    QVERIFY(s.window->close());
    // Closing sends the link-box refresh first, then the site name cut to its first 31 characters.
    QCOMPARE(order, (QStringList{"boxes", "site"}));
    QCOMPARE(caption, (forty + u'!').left(31));
    // Nothing beyond the fields' own keys: no second copy of the FTP settings.
    QVERIFY(!s.folder.settings().contains("[options]"));
}

// "Edit INI..." shows an OK-only notice, then requests the editor. "Exit" closes the window, which
// sends the closing refresh.
void TestFrmSetup::menuCommands()
{
    Opened s(kComplete);
    s.show();
    QSignalSpy editor(s.window.get(), &frmSetup::editorRequested);
    QSignalSpy closing(s.window.get(), &frmSetup::linkBoxesChanged);
    s.dialogs.messageAnswers << Answer::Ok;
    child<QAction>(s.window.get(), "mnuEINI")->trigger();
    // The notice's answer is queued before the trigger, so it must be shown before editorRequested
    // is emitted.
    QCOMPARE(s.dialogs.messages.size(), 1); // the notice comes first, with OK only
    QVERIFY(s.dialogs.messages[0].message.buttons == Buttons::Ok);
    QCOMPARE(editor.size(), 1);
    child<QAction>(s.window.get(), "mnuExit")->trigger();
    QCOMPARE(closing.size(), 1);
    QVERIFY(!s.window->isVisible());
}

QTEST_MAIN(TestFrmSetup)
#include "test_frmsetup.moc"
