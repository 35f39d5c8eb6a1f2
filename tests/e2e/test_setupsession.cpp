// SPDX-License-Identifier: GPL-3.0-or-later
// One session of the program as a user drives it: the real application with the real Qt dialogs
// and services, opening the setup window from the menu, typing into it, closing it, closing the
// program, and then the settings file on disk.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include "application.h"
#include "frmMain.h"
#include "qtdialogs.h"
#include "qtservices.h"
#include "testfolder.h"

using namespace brindle;

namespace {

QWidget* shownWindow(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

void clickMenu(QMainWindow* window, const QString& caption)
{
    QMenuBar* bar = window->menuBar();
    for (QAction* action : bar->actions())
        if (action->text() == caption) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
            return;
        }
    QFAIL(qPrintable("no menu command " + caption));
}

} // namespace

class TestSetupSession : public QObject
{
    Q_OBJECT
private slots:
    void typeIntoSetupAndQuit();
};

void TestSetupSession::typeIntoSetupAndQuit()
{
    test::TestFolder folder; // the program folder, empty as after unpacking
    QtDialogs dialogs;
    QtServices services(dialogs);
    Application app(dialogs, services, [](int) { QFAIL("the program ended itself"); });
    app.start();
    frmMain* main = app.mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(main));

    clickMenu(main, "Setup...");
    QTRY_VERIFY(shownWindow("frmSetup"));
    auto* setup = static_cast<QMainWindow*>(shownWindow("frmSetup"));
    QVERIFY(QTest::qWaitForWindowExposed(setup));

    // Box #2 is open; go to Box #1 and name it.
    QTest::mouseClick(setup->findChild<QWidget*>("tab1"), Qt::LeftButton);
    auto* name = setup->findChild<QLineEdit*>("txtBName1");
    QTRY_VERIFY(name->isVisible());
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, "My tools");
    auto* ip = setup->findChild<QLineEdit*>("txtXboxIP");
    QTest::mouseClick(ip, Qt::LeftButton);
    QTest::keyClicks(ip, "192.168.0.7");

    clickMenu(setup, "Exit");
    QTRY_VERIFY(!shownWindow("frmSetup"));
    QCOMPARE(main->linkBox(1)->currentText(), QStringLiteral("My tools"));
    QVERIFY(main->close());

    QCOMPARE(folder.settings(),
             QByteArray("[Entries]\r\ncombo1=0\r\ncombo2=0\r\ncombo3=0\r\ncombo4=0\r\n"
                        "combo5=0\r\ncombo6=0\r\ncombo7=0\r\ncombo8=0\r\n"
                        "[Website]\r\nname=Example Modding Site\r\n"
                        "URL=http://modding.example.org/\r\n"
                        "[combo1]\r\nname=My tools\r\n[combo2]\r\nname=\r\n[combo3]\r\nname=\r\n"
                        "[combo4]\r\nname=\r\n[combo5]\r\nname=\r\n[combo6]\r\nname=\r\n"
                        "[combo7]\r\nname=\r\n[combo8]\r\nname=\r\n"
                        "[FTP]\r\nxboxip=192.168.0.7\r\nxboxuser=\r\nxboxpass=\r\n"
                        "remotefolder=\r\n[Other]\r\nmodfolder=\r\n"));
    QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList{"Settings.ini"});
}

QTEST_MAIN(TestSetupSession)
#include "test_setupsession.moc"
