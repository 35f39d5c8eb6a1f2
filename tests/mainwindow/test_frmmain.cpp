// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a scripted platform: start-up, the link boxes and launching.

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "fakeplatform.h"
#include "findchild.h"
#include "frmMain.h"
#include "testfolder.h"

using namespace brindle;
using test::child;
using test::FakeDialogs;
using test::FakeServices;
using test::TestFolder;

namespace {

// Texts of all entries in index order, so a whole list can be compared in one QCOMPARE.
QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Builds the [Entries] section with CRLF line ends, numbering boxes from 1: {0, 1} gives
// "[Entries]\r\ncombo1=0\r\ncombo2=1\r\n".
QByteArray entries(const QList<int>& counts)
{
    QByteArray s = "[Entries]\r\n";
    for (int n = 1; n <= counts.size(); ++n)
        s += "combo" + QByteArray::number(n) + "=" + QByteArray::number(counts[n - 1]) + "\r\n";
    return s;
}

// A settings file with every count present and a favourite site, so that start-up writes nothing.
QByteArray complete(const QByteArray& boxes, const QList<int>& counts = {0, 0, 0, 0, 0, 0, 0, 0})
{
    // Box sections are placed between the counts and the website section.
    return entries(counts) + boxes + "[Website]\r\nname=Site\r\nURL=http://example.org/\r\n";
}

// The window is declared last, so it is built after, and destroyed before, the folder and the
// fakes it is given.
struct Loaded
{
    TestFolder folder;
    FakeDialogs dialogs;
    FakeServices services;
    std::unique_ptr<frmMain> window;
    explicit Loaded(const QByteArray& settings = {})
    {
        // A null array, the default, writes no file, which sets up a first start. complete({}) is
        // not null, so it still writes a file.
        if (!settings.isNull())
            folder.setSettings(settings);
        window = std::make_unique<frmMain>(dialogs, services);
        // Loading is a separate call; a window that has only been constructed keeps its
        // design-time texts.
        window->Form_Load();
    }
    void show()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};

} // namespace

class TestFrmMain : public QObject
{
    Q_OBJECT
private slots:
    void controlsAndCaptions_data();
    void controlsAndCaptions();
    void menuBarAndWindow();
    void tabOrder();
    void boxesHaveAccessibleNames();
    void firstStartCreatesSettings();
    void secondStartChangesNothing();
    void storedSiteNameWithoutAddressStaysSo();
    void clearedSiteNameKeepsStoredAddress_data();
    void clearedSiteNameKeepsStoredAddress();
    void longBoxNameShowsItsBeginning();
    void openListIsWideEnoughForItsEntries();
    void visibleFlag_data();
    void visibleFlag();
    void hiddenBoxLeavesItsGap();
    void boxContents_data();
    void boxContents();
    void websiteCaptionIsCut();
    void loadLinkBoxesRefills();
    void pickStartsTheLinkOfThatEntry();
    void eachBoxStartsItsOwnLinks();
    void arrowKeysStartOnePerPress();
    void mouseSelectionStarts();
    void linkIsReadAfreshAndWhole();
    void typingStartsNothing();
    void emptyBoxStartsNothing();
    void failedStartIsExplained();
    void captionsFitAtLargeFont();
};

// clang-format off
void TestFrmMain::controlsAndCaptions_data()
{
    // Each row names a button by its object name together with its design-time caption.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addRow("backup") << "cmdBackup" << "Backup your current mod";
    QTest::addRow("restore") << "cmdRestore" << "Restore your backup";
    QTest::addRow("apply") << "cmdApplyPPF" << "Apply a PPF";
    QTest::addRow("create") << "cmdCreatePPF" << "Make a PPF";
    QTest::addRow("online") << "cmdOnline" << "Check for new mods";
    QTest::addRow("update") << "cmdUpdate" << "Check for Program Updates";
    QTest::addRow("mod folder") << "cmdOMF" << "Open your mod folder";
    QTest::addRow("ftp") << "cmdFTP" << "FTP to your maps";
}
// clang-format on

void TestFrmMain::controlsAndCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    FakeDialogs dialogs;
    FakeServices services;
    frmMain window(dialogs, services); // before its load: design-time texts
    QPushButton* button = child<QPushButton>(&window, name);
    QVERIFY(button);
    QCOMPARE(button->text(), caption);
    // No button has a tooltip.
    QVERIFY(button->toolTip().isEmpty());
    QCOMPARE(child<QPushButton>(&window, "cmdWebsite")->text(), QStringLiteral("Go to"));
    QComboBox* combo = child<QComboBox>(&window, "Combo5");
    QVERIFY(combo);
    QVERIFY(combo->isEditable());
    // Before loading, the editable box shows its own object name as its text.
    QCOMPARE(combo->currentText(), QStringLiteral("Combo5"));
    // The website button is exactly twice as tall as each captioned button.
    QCOMPARE(child<QPushButton>(&window, "cmdWebsite")->height(), 2 * button->height());
}

void TestFrmMain::menuBarAndWindow()
{
    // Complete settings with no box sections, so loading writes nothing.
    Loaded l(complete({}));
    frmMain& w = *l.window;
    QCOMPARE(w.objectName(), QStringLiteral("frmMain"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Brindle"));
    QCOMPARE(child<QAction>(&w, "mnuSetup")->text(), QStringLiteral("Setup..."));
    QCOMPARE(child<QAction>(&w, "mnuHelp")->text(), QStringLiteral("Help"));
    QCOMPARE(child<QAction>(&w, "mnuExit")->text(), QStringLiteral("Exit"));
    // Setup is a plain command, not a submenu.
    QVERIFY(!child<QAction>(&w, "mnuSetup")->menu());
    // The commands ask for their windows; the main window opens none itself.
    QSignalSpy setup(&w, &frmMain::setupRequested), help(&w, &frmMain::helpRequested);
    child<QAction>(&w, "mnuSetup")->trigger();
    child<QAction>(&w, "mnuSetup")->trigger();
    child<QAction>(&w, "mnuHelp")->trigger();
    // One signal is emitted per trigger: two setups and one help.
    QCOMPARE(setup.size(), 2);
    QCOMPARE(help.size(), 1);
    l.show();
    // Equal minimum and maximum sizes fix the window's size.
    QCOMPARE(w.minimumSize(), w.maximumSize()); // the user cannot resize it
    QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // The four decoration lines exist as named children.
    for (const char* line : {"Line2", "Line3", "Line4", "Line5"})
        QVERIFY(child<QWidget>(&w, line));
}

void TestFrmMain::tabOrder()
{
    Loaded l(complete({}));
    l.show();
    // Focus moves through all eight boxes first, then through the buttons in this fixed order.
    const QStringList expected = {"Combo1",       "Combo2", "Combo3",     "Combo4",    "Combo5",
                                  "Combo6",       "Combo7", "Combo8",     "cmdBackup", "cmdRestore",
                                  "cmdOnline",    "cmdFTP", "cmdWebsite", "cmdUpdate", "cmdApplyPPF",
                                  "cmdCreatePPF", "cmdOMF"};
    QStringList seen;
    // Focus starts on box 1. Each loop pass records the current widget and then presses Tab, so 17
    // names are recorded.
    l.window->linkBox(1)->setFocus();
    QTRY_VERIFY(l.window->linkBox(1)->hasFocus());
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        // Climbs to the first ancestor that has a name, so focus inside an editable box is
        // recorded under the box's name; no such ancestor is recorded as an empty string.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget(); // the line edit inside a combo box
        seen << (focus ? focus->objectName() : QString());
        // The Tab key goes to the widget that really holds focus, not to the named ancestor.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(seen, expected);
}

void TestFrmMain::boxesHaveAccessibleNames()
{
    Loaded l(complete("[combo2]\r\nname=Map Editors\r\n"));
    QSet<QString> names;
    for (int n = 1; n <= 8; ++n)
        names.insert(l.window->linkBox(n)->accessibleName());
    // All eight boxes have different accessible names.
    QCOMPARE(names.size(), 8);
    // A named box is announced as "Link box N: name"; an unnamed one only by its number.
    QCOMPARE(l.window->linkBox(2)->accessibleName(), QStringLiteral("Link box 2: Map Editors"));
    QCOMPARE(l.window->linkBox(3)->accessibleName(), QStringLiteral("Link box 3"));

    // What assistive tools hear: each box and both of its parts say which box they are, and a
    // named box keeps its number; its text is its value.
    const std::pair<int, QString> boxes[] = {{2, "Link box 2: Map Editors"}, {3, "Link box 3"}};
    for (const auto& [n, name] : boxes) {
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(l.window->linkBox(n));
        QVERIFY(box);
        QCOMPARE(box->role(), QAccessible::ComboBox);
        QCOMPARE(box->text(QAccessible::Name), name);
        QCOMPARE(box->text(QAccessible::Value), l.window->linkBox(n)->currentText());
        // Two children: the entry list at index 0 and the edit field at index 1.
        QCOMPARE(box->childCount(), 2);
        QCOMPARE(box->child(0)->text(QAccessible::Name), name + ", entries");
        QCOMPARE(box->child(1)->text(QAccessible::Name), name);
        QCOMPARE(box->child(1)->role(), QAccessible::EditableText);
        // Looking the edit field up again gives back index 1.
        QCOMPARE(box->indexOfChild(box->child(1)), 1);
    }
    // A named box with no pick shows its name as its text, so its accessible value is that name.
    QCOMPARE(QAccessible::queryAccessibleInterface(l.window->linkBox(2))->text(QAccessible::Value),
             QStringLiteral("Map Editors"));
    // The lines only decorate: neither shown nor named to assistive tools.
    for (const char* line : {"Line2", "Line3", "Line4", "Line5"}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child<QWidget>(l.window.get(), line));
        // Decorative lines are reported as invisible and carry no name.
        QVERIFY2(a->state().invisible, line);
        QCOMPARE(a->text(QAccessible::Name), QString());
    }
}

void TestFrmMain::firstStartCreatesSettings()
{
    Loaded l;
    // With no file, loading writes all eight counts as 0, followed by the default site name and
    // address.
    QCOMPARE(l.folder.settings(), entries({0, 0, 0, 0, 0, 0, 0, 0}) +
                                      "[Website]\r\nname=" + config::kDefaultSiteName.toUtf8() +
                                      "\r\nURL=" + config::kDefaultSiteUrl.toUtf8() + "\r\n");
    // On this very first start, the caption stays "Go To " with nothing after it, although the
    // default name has just been written; a later start shows that name.
    QCOMPARE(l.window->websiteButton()->text(), QStringLiteral("Go To "));
    QVERIFY(!l.window->websiteButton()->accessibleName().trimmed().endsWith("To"));
    for (int n = 1; n <= 8; ++n) {
        QCOMPARE(l.window->linkBox(n)->count(), 0);
        QCOMPARE(l.window->linkBox(n)->currentText(), QString());
        QVERIFY(!l.window->linkBox(n)->isHidden());
    }
    // A first start shows no message and launches nothing.
    QVERIFY(l.dialogs.messages.isEmpty() && l.services.starts.isEmpty());
}

void TestFrmMain::secondStartChangesNothing()
{
    Loaded first;
    const QByteArray created = first.folder.settings();
    FakeDialogs dialogs;
    FakeServices services;
    frmMain second(dialogs, services);
    second.Form_Load();
    // The second start reads the written name, and the file's bytes must be left exactly as they
    // were.
    QCOMPARE(second.websiteButton()->text(), QStringLiteral("Go To ") + config::kDefaultSiteName);
    QCOMPARE(first.folder.settings(), created);
}

void TestFrmMain::storedSiteNameWithoutAddressStaysSo()
{
    // A name without an address is accepted: the file stays byte for byte the same, with no URL
    // added.
    const QByteArray file = entries({0, 0, 0, 0, 0, 0, 0, 0}) + "[Website]\r\nname=Mine\r\n";
    Loaded l(file);
    QCOMPARE(l.folder.settings(), file);
    QCOMPARE(l.window->websiteButton()->text(), QStringLiteral("Go To Mine"));

    // Only the missing counts are repaired, each at once with "0".
    Loaded partial("[Entries]\r\ncombo2=1\r\ncombo5=\r\n[Website]\r\nname=Mine\r\n");
    QCOMPARE(partial.folder.settings(),
             QByteArray("[Entries]\r\ncombo2=1\r\ncombo5=0\r\ncombo1=0\r\ncombo3=0\r\n"
                        "combo4=0\r\ncombo6=0\r\ncombo7=0\r\ncombo8=0\r\n"
                        "[Website]\r\nname=Mine\r\n"));
}

// clang-format off
void TestFrmMain::visibleFlag_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("hidden");
    // The rows fit a rule where only the first character counts: "0" and "01" hide the box, while
    // "10", an empty value, a missing line and "no" all leave it shown.
    QTest::addRow("0 hides") << QByteArray("visible=0\r\n") << true;
    QTest::addRow("1 shows") << QByteArray("visible=1\r\n") << false;
    QTest::addRow("missing shows") << QByteArray() << false;
    QTest::addRow("empty shows") << QByteArray("visible=\r\n") << false;
    QTest::addRow("10 reads as 1") << QByteArray("visible=10\r\n") << false;
    QTest::addRow("01 reads as 0") << QByteArray("visible=01\r\n") << true;
    QTest::addRow("other value shows") << QByteArray("visible=no\r\n") << false;
}
// clang-format on

void TestFrmMain::visibleFlag()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, hidden);
    Loaded l(complete("[combo3]\r\nname=Three\r\n" + line));
    l.show();
    QCOMPARE(l.window->linkBox(3)->isHidden(), hidden);
    // The box's name is shown whether the box is hidden or not.
    QCOMPARE(l.window->linkBox(3)->currentText(), QStringLiteral("Three"));
    QVERIFY(!l.window->linkBox(2)->isHidden());
}

void TestFrmMain::hiddenBoxLeavesItsGap()
{
    Loaded shown(complete({}));
    shown.show();
    Loaded hidden(complete("[combo3]\r\nvisible=0\r\n"));
    hidden.show();
    // Hiding box 3 moves none of the other boxes: their positions match those of a fully shown
    // window.
    for (int n : {1, 2, 4, 8})
        QCOMPARE(hidden.window->linkBox(n)->geometry(), shown.window->linkBox(n)->geometry());
}

// clang-format off
void TestFrmMain::boxContents_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("text");
    const QByteArray five = "item1=A\r\nitem2=B\r\nitem3=C\r\nitem4=D\r\nitem5=E\r\n";
    // The stored count decides the number of entries, not the item lines present. A count of 3
    // with one item gives "Only" and two empty entries.
    QTest::addRow("count above the stored entries") << QByteArray("item1=Only\r\n") << 3
                                                    << QStringList{"Only", "", ""} << "";
    QTest::addRow("count below the stored entries") << five << 2 << QStringList{"A", "B"} << "";
    QTest::addRow("zero") << five << 0 << QStringList{} << "";
    // A negative count gives no entries, just as zero does.
    QTest::addRow("negative") << five << -4 << QStringList{} << "";
    QTest::addRow("entries in number order, not file order")
        << QByteArray("item2=second\r\nitem1=first\r\n") << 2 << QStringList{"first", "second"} << "";
    // Entry texts are cut to their first 63 characters: 70 x's become 63.
    QTest::addRow("long entry text cut to 63") << QByteArray("item1=" + QByteArray(70, 'x') + "\r\n") << 1
                                               << QStringList{QString(63, u'x')} << "";
    // The box name is its shown text and is cut the same way.
    QTest::addRow("name shown, cut to 63") << QByteArray("name=" + QByteArray(70, 'n') + "\r\n") << 0
                                           << QStringList{} << QString(63, u'n');
}
// clang-format on

void TestFrmMain::boxContents()
{
    QFETCH(QByteArray, box);
    QFETCH(int, count);
    QFETCH(QStringList, expected);
    QFETCH(QString, text);
    // The count goes sixth in the list, so it belongs to box 6.
    Loaded l(complete("[combo6]\r\n" + box, {0, 0, 0, 0, 0, count, 0, 0}));
    QCOMPARE(items(l.window->linkBox(6)), expected);
    QCOMPARE(l.window->linkBox(6)->currentText(), text);
    // Nothing is selected after loading, so the text is the name, or empty when there is none.
    QCOMPARE(l.window->linkBox(6)->currentIndex(), -1);
    // entryCounts is zero-based and keeps the stored value as read; -4 stays -4 even though no
    // entries are made.
    QCOMPARE(int(l.window->entryCounts()[5]), count);
}

void TestFrmMain::websiteCaptionIsCut()
{
    Loaded l(entries({0, 0, 0, 0, 0, 0, 0, 0}) + "[Website]\r\nname=" + QByteArray(40, 's') + "\r\n");
    // A 40-character site name shows as its first 31 characters after "Go To ".
    QCOMPARE(l.window->websiteButton()->text(), QStringLiteral("Go To ") + QString(31, u's'));
}

void TestFrmMain::loadLinkBoxesRefills()
{
    Loaded l(complete("[combo2]\r\nname=Two\r\nitem1=one\r\n[combo4]\r\nvisible=0\r\nname=Four\r\n",
                      {0, 1, 0, 0, 0, 0, 0, 0}));
    // A selected entry, so the check can show that reloading clears it in favour of the name.
    l.window->linkBox(2)->setCurrentIndex(0); // as after a pick
    l.folder.setSettings(complete("[combo2]\r\nname=Two renamed\r\nitem1=one\r\nitem2=two\r\n"
                                  "[combo4]\r\nvisible=1\r\nname=Four\r\n[Website]\r\nname=Changed\r\n",
                                  {0, 2, 0, 0, 0, 0, 0, 0}));
    // Reloading rereads entries, counts and names, but not the website caption, which stays "Go To
    // Site".
    l.window->LoadLinkBoxes();
    QCOMPARE(items(l.window->linkBox(2)), (QStringList{"one", "two"}));
    QCOMPARE(l.window->linkBox(2)->currentText(), QStringLiteral("Two renamed"));
    QCOMPARE(int(l.window->entryCounts()[1]), 2);
    QVERIFY(l.window->linkBox(4)->isHidden()); // visibility is not reloaded
    QCOMPARE(l.window->websiteButton()->text(), QStringLiteral("Go To Site"));
}

void TestFrmMain::pickStartsTheLinkOfThatEntry()
{
    Loaded l(complete("[combo3]\r\nitem1=a\r\nlink1=/tools/a\r\nitem2=b\r\nlink2=/tools/my tools/b -x\r\n",
                      {0, 0, 2, 0, 0, 0, 0, 0}));
    // Each start takes one queued answer from the fake; this one reports success.
    l.services.startAnswers << StartResult{true, {}};
    QComboBox* box = l.window->linkBox(3);
    box->setCurrentIndex(1);
    // A pick is simulated by emitting activated with the same index the box now shows.
    emit box->activated(1);
    QCOMPARE(l.services.starts.size(), 1);
    // The whole stored line, with its space and its trailing argument, is passed as one command
    // line.
    QCOMPARE(l.services.starts[0].commandLine, QStringLiteral("/tools/my tools/b -x"));
    // After the pick, the box shows the picked entry's text.
    QCOMPARE(box->currentText(), QStringLiteral("b"));
}

void TestFrmMain::eachBoxStartsItsOwnLinks()
{
    QByteArray boxes;
    QList<int> counts;
    for (int n = 1; n <= frmMain::kBoxes; ++n) {
        boxes +=
            "[combo" + QByteArray::number(n) + "]\r\nitem1=x\r\nlink1=/box" + QByteArray::number(n) + "\r\n";
        counts << 1;
    }
    Loaded l(complete(boxes, counts));
    l.services.startAnswers << QList<StartResult>(frmMain::kBoxes, StartResult{true, {}});
    QStringList started, expected;
    // Boxes are activated from last to first. The started list then follows that order only if
    // each box starts its own link.
    for (int n = frmMain::kBoxes; n >= 1; --n) {
        l.window->linkBox(n)->setCurrentIndex(0);
        emit l.window->linkBox(n)->activated(0);
        expected << QStringLiteral("/box%1").arg(n);
    }
    for (const auto& start : l.services.starts)
        started << start.commandLine;
    QCOMPARE(started, expected);
}

void TestFrmMain::arrowKeysStartOnePerPress()
{
    Loaded l(complete("[combo1]\r\nname=Tools\r\nitem1=a\r\nlink1=/t/1\r\nitem2=b\r\nlink2=/t/2\r\n"
                      "item3=c\r\nlink3=/t/3\r\n",
                      {3, 0, 0, 0, 0, 0, 0, 0}));
    l.services.startAnswers << StartResult{true, {}} << StartResult{true, {}} << StartResult{true, {}};
    l.show();
    QComboBox* box = l.window->linkBox(1);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Starting with no selection, each Down moves to the next entry and starts it: entries 1, 2
    // and 3 for three presses.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QStringList started;
    for (const auto& s : l.services.starts)
        started << s.commandLine;
    QCOMPARE(started, (QStringList{"/t/1", "/t/2", "/t/3"}));
    // At the last entry, Down moves nothing, so no fourth start happens.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // already at the last entry
    QCOMPARE(l.services.starts.size(), 3);
}

void TestFrmMain::mouseSelectionStarts()
{
    Loaded l(
        complete("[combo8]\r\nitem1=a\r\nlink1=/t/a\r\nitem2=b\r\nlink2=/t/b\r\n", {0, 0, 0, 0, 0, 0, 0, 2}));
    l.services.startAnswers << StartResult{true, {}};
    l.show();
    QComboBox* box = l.window->linkBox(8);
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    // The rectangle of the second row, clicked at its centre.
    const QRect second = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    // Polled, because the click is handled through the popup and may arrive after the call
    // returns.
    QTRY_COMPARE(l.services.starts.size(), 1);
    QCOMPARE(l.services.starts[0].commandLine, QStringLiteral("/t/b"));
}

void TestFrmMain::linkIsReadAfreshAndWhole()
{
    const QByteArray before = complete("[combo2]\r\nitem1=x\r\nlink1=/old\r\n", {0, 1, 0, 0, 0, 0, 0, 0});
    Loaded l(before);
    l.services.startAnswers << StartResult{true, {}} << StartResult{true, {}};
    QComboBox* box = l.window->linkBox(2);
    box->setCurrentIndex(0);
    emit box->activated(0);
    // 140 characters in all, longer than the 63 kept for the shown texts.
    const QString longLink = QStringLiteral("/") + QString(139, u'l');
    // The file changes without a reload; the next activation must still use the new link.
    l.folder.setSettings(
        complete("[combo2]\r\nitem1=x\r\nlink1=" + longLink.toUtf8() + "\r\n", {0, 1, 0, 0, 0, 0, 0, 0}));
    emit box->activated(0);
    QCOMPARE(l.services.starts.size(), 2);
    QCOMPARE(l.services.starts[0].commandLine, QStringLiteral("/old"));
    // Whole: a cut command line names another program.
    QCOMPARE(l.services.starts[1].commandLine, longLink);
}

void TestFrmMain::typingStartsNothing()
{
    Loaded l(complete("[combo1]\r\nname=Tools\r\nitem1=a\r\nlink1=/t/a\r\n", {1, 0, 0, 0, 0, 0, 0, 0}));
    l.show();
    const QByteArray file = l.folder.settings();
    QComboBox* box = l.window->linkBox(1);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "typed");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Typed text is added to the shown name: "Tools" becomes "Toolstyped".
    QCOMPARE(box->currentText(), QStringLiteral("Toolstyped"));
    // Text that equals an entry, confirmed with Enter or by leaving the box, is still no pick.
    box->lineEdit()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), "a");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(!box->hasFocus());
    QVERIFY(l.services.starts.isEmpty());
    // Enter does not add the typed text as a new entry, so the list still holds only "a".
    QCOMPARE(items(box), QStringList{"a"});
    // Typing, Enter and leaving the box write nothing to the settings.
    QCOMPARE(l.folder.settings(), file);
    // Nor is the mouse wheel passing over the box.
    QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // One wheel notch is sent straight to the box, without any focus.
    QApplication::sendEvent(box, &wheel);
    QVERIFY(l.services.starts.isEmpty());
}

void TestFrmMain::emptyBoxStartsNothing()
{
    // No count is given, so the box has no entries even though a link1 line exists.
    Loaded l(complete("[combo5]\r\nname=Empty\r\nlink1=/t/stale\r\n"));
    l.show();
    QComboBox* box = l.window->linkBox(5);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Even a direct activation of index 0 starts nothing when there is no entry 0.
    emit box->activated(0);
    QVERIFY(l.services.starts.isEmpty());
}

void TestFrmMain::failedStartIsExplained()
{
    Loaded l(complete("[combo1]\r\nitem1=a\r\nlink1=/nowhere/tool\r\n", {1, 0, 0, 0, 0, 0, 0, 0}));
    // The failed start's explanation is passed on to the message unchanged.
    l.services.startAnswers << StartResult{false,
                                           QStringLiteral("The program of this link could not be found.")};
    // The answer the fake dialog gives to the message box.
    l.dialogs.messageAnswers << Answer::Ok;
    l.window->linkBox(1)->setCurrentIndex(0);
    emit l.window->linkBox(1)->activated(0);
    QCOMPARE(l.dialogs.messages.size(), 1);
    const Message& m = l.dialogs.messages[0].message;
    QCOMPARE(m.text, QStringLiteral("The program of this link could not be found."));
    // An OK-only message with an exclamation icon, titled Brindle and owned by the main window.
    QVERIFY(m.buttons == Buttons::Ok && m.icon == Icon::Exclamation);
    QCOMPARE(m.title, QStringLiteral("Brindle"));
    QCOMPARE(l.dialogs.messages[0].parent, l.window.get());
}

void TestFrmMain::clearedSiteNameKeepsStoredAddress_data()
{
    QTest::addColumn<QByteArray>("website");
    QTest::addColumn<QByteArray>("after");
    const QByteArray mine = "URL=http://my.own.site/halo2/\r\n";
    const QByteArray named = "name=" + config::kDefaultSiteName.toUtf8() + "\r\n";
    // An empty name is replaced in place by the default, and the stored address is kept.
    QTest::addRow("empty name") << "[Website]\r\nname=\r\n" + mine << "[Website]\r\n" + named + mine;
    // A missing name is appended after the address, which stays as it was.
    QTest::addRow("no name") << "[Website]\r\n" + mine << "[Website]\r\n" + mine + named;
    // With both values empty, both are set to their defaults, each in its own place.
    QTest::addRow("empty both") << QByteArray("[Website]\r\nname=\r\nURL=\r\n")
                                << "[Website]\r\n" + named + "URL=" + config::kDefaultSiteUrl.toUtf8() +
                                       "\r\n";
}

void TestFrmMain::clearedSiteNameKeepsStoredAddress()
{
    QFETCH(QByteArray, website);
    QFETCH(QByteArray, after);
    const QByteArray counts = entries({0, 0, 0, 0, 0, 0, 0, 0});
    Loaded l(counts + website);
    QCOMPARE(l.folder.settings(), counts + after);
}

void TestFrmMain::longBoxNameShowsItsBeginning()
{
    const QByteArray name = "Begins here and goes on far longer than the box is wide, ending here";
    Loaded l(complete("[combo1]\r\nname=" + name + "\r\n"));
    l.show();
    QLineEdit* field = l.window->linkBox(1)->lineEdit();
    // The field shows the name cut to its first 63 characters.
    QCOMPARE(field->text(), QString::fromUtf8(name.left(63)));
    // The cursor at 0 keeps the beginning of a long name in view.
    QCOMPARE(field->cursorPosition(), 0);
}

void TestFrmMain::openListIsWideEnoughForItsEntries()
{
    const QByteArray entry = "Entity Bulk Importer and Tag Swapper for Multiplayer Maps";
    Loaded l(complete("[combo1]\r\nitem1=" + entry + "\r\nitem2=short\r\n", {2, 0, 0, 0, 0, 0, 0, 0}));
    l.show();
    LinkBox* box = l.window->linkBox(1);
    const int textWidth = box->view()->fontMetrics().horizontalAdvance(QString::fromUtf8(entry));
    // The test only means something when the entry is wider than the closed box.
    QVERIFY(textWidth > box->width()); // the case worth testing
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    // The open list's viewport must be at least as wide as the entry's text.
    QVERIFY2(box->view()->viewport()->width() >= textWidth,
             qPrintable(QStringLiteral("%1 < %2").arg(box->view()->viewport()->width()).arg(textWidth)));
    box->hidePopup();
}

void TestFrmMain::captionsFitAtLargeFont()
{
    // Restored however the test ends.
    struct FontGuard
    {
        QFont original = QApplication::font();
        // The destructor restores the application font even when a failed check leaves the
        // function early.
        ~FontGuard() { QApplication::setFont(original); }
    } guard;
    QFont big = guard.original;
    // Twice the original point size.
    big.setPointSize(guard.original.pointSize() * 2);
    QApplication::setFont(big);
    Loaded l(complete("[Website]\r\n"));
    l.show();
    for (QPushButton* b : l.window->findChildren<QPushButton*>()) {
        if (b == l.window->websiteButton())
            continue; // wraps onto its second line
        // Each caption must fit strictly inside its button's width at the doubled font.
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) < b->width(), qPrintable(b->objectName()));
    }
    // The boxes grow with the font: box 1 is at least as tall as it asks to be.
    QVERIFY(l.window->linkBox(1)->height() >= l.window->linkBox(1)->sizeHint().height());
}

// A full application is used, because the window and its widgets are created in this process.
QTEST_MAIN(TestFrmMain)
#include "test_frmmain.moc"
