// SPDX-License-Identifier: GPL-3.0-or-later
// The application connects the main window's action buttons to the map tools.

#include <QPushButton>
#include <QTest>

#include "application.h"
#include "config.h"
#include "fakeplatform.h"
#include "frmMain.h"
#include "testfolder.h"

using namespace brindle;

class TestMapToolsWiring : public QObject
{
    Q_OBJECT
private slots:
    void buttonsReachTheirTools();
};

// One pass walks every action button on the main window. Queued fake answers stand in for the
// browser, the dialogs and the network, and the exit callback fails the test if anything ends the
// program.
void TestMapToolsWiring::buttonsReachTheirTools()
{
    test::TestFolder folder;
    test::FakeDialogs dialogs;
    test::FakeServices services;
    Application app(dialogs, services, [](int) { QFAIL("the program must not end"); });
    app.start();
    frmMain* w = app.mainWindow();

    // Two true answers, one for each of the two browser opens that follow.
    services.browserAnswers << true << true;
    w->cmdOnlineButton()->click();
    QCOMPARE(services.browsed, QStringList{config::kNewModsUrl});
    w->websiteButton()->click(); // the first start stored a favourite site
    QCOMPARE(services.browsed, (QStringList{config::kNewModsUrl, config::kDefaultSiteUrl}));

    dialogs.messageAnswers << Answer::Ok;
    w->cmdFTPButton()->click(); // no FTP settings yet
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY(dialogs.messages.last().message.text.contains(QStringLiteral("Xbox FTP settings")));

    // With a map remembered, the restore asks first.
    QVERIFY(config::write(config::kBackupPath, folder.file("ascension.map")));
    // No declines the restore, so the map is left untouched; only the Yes/No form of the question
    // is checked.
    dialogs.messageAnswers << Answer::No;
    w->cmdRestoreButton()->click();
    QCOMPARE(dialogs.messages.last().message.buttons, Buttons::YesNo);

    // A nullopt answer cancels a file dialog. After the backup prompt the backup must run no shell
    // request.
    dialogs.dialogAnswers << std::nullopt;
    dialogs.messageAnswers << Answer::Ok;
    w->cmdBackupButton()->click();
    QVERIFY(dialogs.messages.last().message.text.startsWith(QStringLiteral("Please locate the Halo 2 map")));
    QVERIFY(services.shellRequests.isEmpty());

    // Two cancelled file dialogs and three Oks cover the PPF apply and create prompts and the
    // mod-folder message, in the order the buttons are clicked.
    dialogs.dialogAnswers << std::nullopt << std::nullopt;
    dialogs.messageAnswers << Answer::Ok << Answer::Ok << Answer::Ok; // the first prompts, the mod folder
    w->cmdApplyPPFButton()->click();
    QCOMPARE(dialogs.messages.last().message.text, QStringLiteral("Please specify your PPF."));
    w->cmdCreatePPFButton()->click();
    QCOMPARE(dialogs.messages.last().message.text, QStringLiteral("Please specify your unmodded map."));
    w->cmdOMFButton()->click();
    QVERIFY(dialogs.messages.last().message.text.contains(QStringLiteral("mod folder")));

    // The update check answers asynchronously, so QTRY_COMPARE polls until a message titled with
    // the fake's date appears. The exact request address is pinned afterwards.
    services.httpAnswers << HttpResult{true, false, 200, QStringLiteral("3"), {}};
    dialogs.messageAnswers << Answer::Ok;
    w->cmdUpdateButton()->click();
    QTRY_COMPARE(dialogs.messages.last().message.title, services.today);
    QCOMPARE(services.httpRequests, QStringList{"http://update.brindle.example.com:81/BRDL/chkversion.txt"});
}

QTEST_MAIN(TestMapToolsWiring)
#include "test_maptoolswiring.moc"
