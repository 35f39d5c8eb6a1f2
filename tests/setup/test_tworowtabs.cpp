// SPDX-License-Identifier: GPL-3.0-or-later
// The two-row tab control: mouse, keyboard and what assistive tools see.

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "tworowtabs.h"

using namespace brindle;

namespace {

// Checks the two-row tab control built by the fixture: eight pages, each holding one line edit,
// with 4 passed as the control's first argument, which the tests expect to give two rows of four.
// The fixture shows its window and waits until it is exposed, so tab geometry, mouse clicks and
// key focus behave as on screen. The tests cover layout, selection by mouse, arrow, Home and End
// keys moving selection and focus together, Ctrl+Tab style switching from inside a page, focus
// taken only by the selected tab, and the roles, names, states and press action that assistive
// tools see.
struct Tabs
{
    QWidget window;
    TwoRowTabs* tabs;
    QList<QLineEdit*> fields;
    Tabs()
    {
        tabs = new TwoRowTabs(4, &window);
        for (int i = 1; i <= 8; ++i) {
            auto* page = new QWidget;
            fields << new QLineEdit(page);
            tabs->addPage(page, QStringLiteral("Box #%1").arg(i));
        }
        tabs->resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

class TestTwoRowTabs : public QObject
{
    Q_OBJECT
private slots:
    void twoRowsOfFour();
    void clickSelects();
    void arrowKeys_data();
    void arrowKeys();
    void ctrlTabFromThePage();
    void onlyTheSelectedTabTakesFocus();
    void assistiveTools();
};

void TestTwoRowTabs::twoRowsOfFour()
{
    Tabs t;
    for (int i = 0; i < 8; ++i) {
        const QRect r = t.tabs->tab(i)->geometry();
        // Each tab shares its top with the first tab of its row and its left edge with the tab in
        // the same column of the first row.
        QCOMPARE(r.top(), t.tabs->tab(i < 4 ? 0 : 4)->geometry().top());
        QCOMPARE(r.left(), t.tabs->tab(i % 4)->geometry().left());
    }
    QVERIFY(t.tabs->tab(4)->geometry().top() >= t.tabs->tab(0)->geometry().bottom());
    QCOMPARE(t.tabs->currentIndex(), 0);
}

void TestTwoRowTabs::clickSelects()
{
    Tabs t;
    QSignalSpy changed(t.tabs, &TwoRowTabs::currentChanged);
    QTest::mouseClick(t.tabs->tab(6), Qt::LeftButton);
    QCOMPARE(t.tabs->currentIndex(), 6);
    QVERIFY(t.fields[6]->isVisible());
    QVERIFY(!t.fields[0]->isVisible());
    QCOMPARE(changed.size(), 1);
}

void TestTwoRowTabs::arrowKeys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    // Right from the last tab of the first row (3) goes on to the first of the second row (4). Up
    // and down move by four. Left at the first tab and down on the last row stay put.
    QTest::addRow("right") << 1 << int(Qt::Key_Right) << 2;
    QTest::addRow("right to the next row") << 3 << int(Qt::Key_Right) << 4;
    QTest::addRow("left at the first") << 0 << int(Qt::Key_Left) << 0;
    QTest::addRow("down") << 1 << int(Qt::Key_Down) << 5;
    QTest::addRow("up") << 6 << int(Qt::Key_Up) << 2;
    QTest::addRow("down at the last row") << 6 << int(Qt::Key_Down) << 6;
    QTest::addRow("home") << 6 << int(Qt::Key_Home) << 0;
    QTest::addRow("end") << 2 << int(Qt::Key_End) << 7;
}

void TestTwoRowTabs::arrowKeys()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    Tabs t;
    t.tabs->setCurrentIndex(from);
    t.tabs->tab(from)->setFocus();
    QTest::keyClick(t.tabs->tab(from), Qt::Key(key));
    QCOMPARE(t.tabs->currentIndex(), to);
    // Focus is polled, since it may move after the key event returns.
    QTRY_VERIFY(t.tabs->tab(to)->hasFocus());
}

// The window must be active for the control keys pressed in a page's field to reach the tabs.
// Ctrl+Tab wraps from 7 to 0, Ctrl+Shift+Backtab goes back to 7, and Ctrl+PageUp steps from 7 to
// 6.
void TestTwoRowTabs::ctrlTabFromThePage()
{
    Tabs t;
    t.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&t.window));
    t.tabs->setCurrentIndex(7);
    t.fields[7]->setFocus();
    QTest::keyClick(t.fields[7], Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(t.tabs->currentIndex(), 0); // wraps around
    t.fields[0]->setFocus();
    QTest::keyClick(t.fields[0], Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(t.tabs->currentIndex(), 7);
    QTest::keyClick(t.fields[7], Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(t.tabs->currentIndex(), 6);
}

// Only the selected tab accepts focus, so Tab reaches the strip once and the arrow keys move
// within it.
void TestTwoRowTabs::onlyTheSelectedTabTakesFocus()
{
    Tabs t;
    t.tabs->setCurrentIndex(5);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(t.tabs->tab(i)->focusPolicy() != Qt::NoFocus, i == 5);
}

void TestTwoRowTabs::assistiveTools()
{
    Tabs t;
    t.tabs->setCurrentIndex(2);
    QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(t.tabs->tab(2));
    QVERIFY(tab);
    QCOMPARE(tab->role(), QAccessible::PageTab);
    QCOMPARE(tab->text(QAccessible::Name), QStringLiteral("Box #3"));
    QVERIFY(tab->state().selected);
    QVERIFY(!QAccessible::queryAccessibleInterface(t.tabs->tab(3))->state().selected);
    // The tab's accessible parent is the strip, reported as a page tab list.
    QAccessibleInterface* strip = tab->parent();
    QVERIFY(strip);
    QCOMPARE(strip->role(), QAccessible::PageTabList);

    // Pressing a tab through the accessible action selects it.
    QAccessibleInterface* other = QAccessible::queryAccessibleInterface(t.tabs->tab(4));
    QVERIFY(other->actionInterface());
    other->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(t.tabs->currentIndex(), 4);
    QVERIFY(other->state().selected);
}

QTEST_MAIN(TestTwoRowTabs)
#include "test_tworowtabs.moc"
