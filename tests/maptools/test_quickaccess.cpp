// The quick-access buttons: the FTP address and what happens when nothing can open it, the mod
// folder, the page of new mods and the favourite site.

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "config.h"
#include "fakeplatform.h"
#include "quickaccess.h"
#include "testfolder.h"

using namespace brindle;
using test::FakeDialogs;
using test::FakeServices;
using test::TestFolder;

namespace {

const QString kFtpIncomplete =
    QStringLiteral("Please set your Xbox FTP settings in setup before you use this feature.");

QByteArray ftpSettings(const QString& ip, const QString& user, const QString& pass, const QString& folder)
{
    return ("[FTP]\r\nxboxip=" + ip + "\r\nxboxuser=" + user + "\r\nxboxpass=" + pass +
            "\r\nremotefolder=" + folder + "\r\n")
        .toUtf8();
}

} // namespace

class TestQuickAccess : public QObject
{
    Q_OBJECT
private slots:
    void ftpAddresses_data();
    void ftpAddresses();
    void ftpWithNothingToOpenIt();
    void modFolder_data();
    void modFolder();
    void newModsOpensOneWindowPerClick();
    void website_data();
    void website();
};

void TestQuickAccess::ftpAddresses_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("address"); // empty: the message instead

    const QString maps = QStringLiteral("/F/Games/Halo 2/Maps/");
    QTest::addRow("plain") << "192.168.0.5"
                           << "xbox"
                           << "xbox" << maps << "ftp://xbox:xbox@192.168.0.5:21/F/Games/Halo 2/Maps/";
    QTest::addRow("@ and : in the password")
        << "10.0.0.2"
        << "xbox"
        << "p@ss:word" << maps << "ftp://xbox:p%40ss%3Aword@10.0.0.2:21/F/Games/Halo 2/Maps/";
    QTest::addRow("@ in the user name") << "10.0.0.2"
                                        << "me@home"
                                        << "x"
                                        << "/E/"
                                        << "ftp://me%40home:x@10.0.0.2:21/E/";
    QTest::addRow("empty remote folder") << "192.168.0.5"
                                         << "xbox"
                                         << "xbox"
                                         << ""
                                         << "";
    QTest::addRow("empty password") << "192.168.0.5"
                                    << "xbox"
                                    << "" << maps << "";
    QTest::addRow("empty address") << ""
                                   << "xbox"
                                   << "xbox" << maps << "";
}

void TestQuickAccess::ftpAddresses()
{
    QFETCH(QString, ip);
    QFETCH(QString, user);
    QFETCH(QString, pass);
    QFETCH(QString, folder);
    QFETCH(QString, address);
    TestFolder programFolder;
    programFolder.setSettings(ftpSettings(ip, user, pass, folder));
    FakeDialogs dialogs;
    FakeServices services;
    QuickAccess tools(dialogs, services, nullptr);
    if (address.isEmpty())
        dialogs.messageAnswers << Answer::Ok;

    tools.cmdFTP_Click();
    if (address.isEmpty()) {
        QVERIFY(services.ftpOpened.isEmpty());
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].message.text, kFtpIncomplete);
        QVERIFY(dialogs.messages[0].message.icon == Icon::None);
    } else {
        QCOMPARE(services.ftpOpened, QStringList{address});
        QVERIFY(dialogs.messages.isEmpty());
        tools.cmdFTP_Click(); // one more window per click
        QCOMPARE(services.ftpOpened, (QStringList{address, address}));
    }
    QVERIFY(services.browsed.isEmpty()); // never a web browser
}

void TestQuickAccess::ftpWithNothingToOpenIt()
{
    TestFolder programFolder;
    programFolder.setSettings(ftpSettings("192.168.0.5", "xbox", "s3cret", "/F/Games/Halo 2/Maps/"));
    FakeDialogs dialogs;
    FakeServices services;
    services.ftpResult = {false, {}, QStringLiteral("No program on this computer opens FTP addresses.")};
    QuickAccess tools(dialogs, services, nullptr);
    QSignalSpy finished(&tools, &QuickAccess::finished);
    dialogs.messageAnswers << Answer::Ok;

    tools.cmdFTP_Click();
    QCOMPARE(services.clipboard, QStringLiteral("ftp://xbox@192.168.0.5:21/F/Games/Halo 2/Maps/"));
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY(dialogs.messages[0].message.text.contains(QStringLiteral("clipboard")));
    QVERIFY(!dialogs.messages[0].message.text.contains(QStringLiteral("s3cret")));
    QVERIFY(!dialogs.messages[0].message.detail.contains(QStringLiteral("s3cret")));
    QVERIFY(services.browsed.isEmpty());
    QCOMPARE(finished[0][1].value<Outcome>(), Outcome::Failed);
}

void TestQuickAccess::modFolder_data()
{
    QTest::addColumn<QString>("stored"); // "{tmp}" is an existing folder
    QTest::addColumn<bool>("opened");
    QTest::addRow("existing, with blanks") << "{tmp}/My Mods" << true;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("missing") << "{tmp}/Gone Mods" << false;
    QTest::addRow("a file, not a folder") << "{tmp}/notes.txt" << false;
}

void TestQuickAccess::modFolder()
{
    QFETCH(QString, stored);
    QFETCH(bool, opened);
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath("My Mods"));
    QFile(tmp.filePath("notes.txt")).open(QIODevice::WriteOnly);
    const QString folder = QString(stored).replace(QStringLiteral("{tmp}"), tmp.path());
    TestFolder programFolder;
    programFolder.setSettings("[Other]\r\nmodfolder=" + folder.toUtf8() + "\r\n");
    FakeDialogs dialogs;
    FakeServices services;
    QuickAccess tools(dialogs, services, nullptr);
    if (!opened)
        dialogs.messageAnswers << Answer::Ok;

    tools.cmdOMF_Click();
    if (opened) {
        QCOMPARE(services.folders, QStringList{folder});
        QVERIFY(dialogs.messages.isEmpty());
    } else {
        QVERIFY(services.folders.isEmpty());
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages[0].message.text.contains(QStringLiteral("mod folder")));
    }
}

void TestQuickAccess::newModsOpensOneWindowPerClick()
{
    TestFolder programFolder;
    FakeDialogs dialogs;
    FakeServices services;
    QuickAccess tools(dialogs, services, nullptr);
    services.browserAnswers << true << true;
    tools.cmdOnline_Click();
    tools.cmdOnline_Click();
    QCOMPARE(services.browsed, (QStringList{config::kNewModsUrl, config::kNewModsUrl}));
    QVERIFY(QUrl(config::kNewModsUrl).host().endsWith(QStringLiteral(".example.net")));
    QVERIFY(dialogs.messages.isEmpty());
}

void TestQuickAccess::website_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("browsed"); // empty: the message instead
    QTest::addRow("stored site") << QByteArray(
                                        "[Website]\r\nname=H2\r\nURL=http://halo2.example.org/mods\r\n")
                                 << "http://halo2.example.org/mods";
    QTest::addRow("empty address") << QByteArray("[Website]\r\nname=H2\r\nURL=\r\n") << "";
}

void TestQuickAccess::website()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, browsed);
    TestFolder programFolder;
    programFolder.setSettings(settings);
    FakeDialogs dialogs;
    FakeServices services;
    QuickAccess tools(dialogs, services, nullptr);
    if (browsed.isEmpty())
        dialogs.messageAnswers << Answer::Ok;
    else
        services.browserAnswers << true;
    tools.cmdWebsite_Click();
    QCOMPARE(services.browsed, browsed.isEmpty() ? QStringList{} : QStringList{browsed});
    QCOMPARE(dialogs.messages.size(), browsed.isEmpty() ? 1 : 0);
}

QTEST_MAIN(TestQuickAccess)
#include "test_quickaccess.moc"
