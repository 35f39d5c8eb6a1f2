// SPDX-License-Identifier: GPL-3.0-or-later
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
    QTest::addColumn<QString>("message"); // when nothing opens

    // Addresses stay within 15 characters, all that the IP address setting is read with here.
    const QString maps = QStringLiteral("/F/Games/Halo 2/Maps/");
    const QString encodedMaps = QStringLiteral("/F/Games/Halo%202/Maps/");
    QTest::addRow("plain") << "192.168.0.5"
                           << "xbox"
                           << "xbox" << maps << "ftp://xbox:xbox@192.168.0.5:21" + encodedMaps << "";
    QTest::addRow("@ and : in the password")
        << "10.0.0.2"
        << "xbox"
        << "p@ss:word" << maps << "ftp://xbox:p%40ss%3Aword@10.0.0.2:21" + encodedMaps << "";
    QTest::addRow("@ in the user name") << "10.0.0.2"
                                        << "me@home"
                                        << "x"
                                        << "/E/"
                                        << "ftp://me%40home:x@10.0.0.2:21/E/"
                                        << "";
    QTest::addRow("port kept") << "10.0.0.5:2121"
                               << "xbox"
                               << "xbox"
                               << "/E/"
                               << "ftp://xbox:xbox@10.0.0.5:2121/E/"
                               << "";
    QTest::addRow("port kept past 15 characters") << "192.168.0.5:2121"
                                                  << "xbox"
                                                  << "xbox"
                                                  << "/E/"
                                                  << "ftp://xbox:xbox@192.168.0.5:2121/E/"
                                                  << "";
    QTest::addRow("IPv6 in brackets") << "fe80::1"
                                      << "xbox"
                                      << "xbox"
                                      << "/E/"
                                      << "ftp://xbox:xbox@[fe80::1]:21/E/"
                                      << "";
    QTest::addRow("IPv6 with a port") << "[fe80::5]:2121"
                                      << "xbox"
                                      << "xbox"
                                      << "/E/"
                                      << "ftp://xbox:xbox@[fe80::5]:2121/E/"
                                      << "";
    QTest::addRow("IPv6 with a zone") << "fe80::1%eth0"
                                      << "xbox"
                                      << "xbox"
                                      << "/E/"
                                      << "ftp://xbox:xbox@[fe80::1%25eth0]:21/E/"
                                      << "";
    QTest::addRow("host name") << "Xbox.local"
                               << "xbox"
                               << "xbox"
                               << "/E/"
                               << "ftp://xbox:xbox@xbox.local:21/E/"
                               << "";
    QTest::addRow("path characters encoded")
        << "192.168.0.5"
        << "xbox"
        << "xbox"
        << "/F/Maps #2/new?/Caf\u00e9%/"
        << "ftp://xbox:xbox@192.168.0.5:21/F/Maps%20%232/new%3F/Caf%C3%A9%25/"
        << "";
    QTest::addRow("leading slash added") << "192.168.0.5"
                                         << "xbox"
                                         << "xbox"
                                         << "F/Maps/"
                                         << "ftp://xbox:xbox@192.168.0.5:21/F/Maps/"
                                         << "";

    const QString badHost = QStringLiteral("Your Xbox's IP address is not an IP address or a host name. "
                                           "Please check your FTP settings in setup.");
    const QString badPort = QStringLiteral("The port after your Xbox's IP address must be a number from 1 to "
                                           "65535. Please check your FTP settings in setup.");
    const struct
    {
        const char* name;
        const char* ip;
        const QString& message;
    } refused[] = {
        {"another host before an @", "evil.example@192.168.0.5", badHost},
        {"a path after the address", "192.168.0.5/evil", badHost},
        {"a query after the address", "192.168.0.5?x", badHost},
        {"a blank inside", "192.168.0.5 evil.example", badHost},
        {"a number out of range", "192.168.0.256", badHost},
        {"three numbers", "192.168.5", badHost},
        {"an underscore", "my_xbox", badHost},
        {"not an IPv6 address", "fe80::zz", badHost},
        {"an unclosed bracket", "[fe80::1", badHost},
        {"IPv4 in brackets", "[192.168.0.5]", badHost},
        {"no host before the port", ":2121", badHost},
        {"port 0", "192.168.0.5:0", badPort},
        {"port too large", "10.0.0.5:65536", badPort},
        {"port not a number", "192.168.0.5:21x", badPort},
        {"empty port", "192.168.0.5:", badPort},
        {"port with a host after it", "192.168.0.5:21@evil.example", badPort},
    };
    for (const auto& r : refused)
        QTest::addRow("refused: %s", r.name) << r.ip << "xbox"
                                             << "xbox" << maps << "" << r.message;

    QTest::addRow("empty remote folder") << "192.168.0.5"
                                         << "xbox"
                                         << "xbox"
                                         << ""
                                         << "" << kFtpIncomplete;
    QTest::addRow("empty password") << "192.168.0.5"
                                    << "xbox"
                                    << "" << maps << "" << kFtpIncomplete;
    QTest::addRow("empty address") << ""
                                   << "xbox"
                                   << "xbox" << maps << "" << kFtpIncomplete;
}

void TestQuickAccess::ftpAddresses()
{
    QFETCH(QString, ip);
    QFETCH(QString, user);
    QFETCH(QString, pass);
    QFETCH(QString, folder);
    QFETCH(QString, address);
    QFETCH(QString, message);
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
        QCOMPARE(dialogs.messages[0].message.text, message);
        QVERIFY(dialogs.messages[0].message.icon ==
                (message == kFtpIncomplete ? Icon::None : Icon::Exclamation));
    } else {
        QCOMPARE(services.ftpOpened, QStringList{address});
        QVERIFY(dialogs.messages.isEmpty());
        // Read as an FTP client reads it: the parts are the stored ones.
        const QUrl url(address, QUrl::StrictMode);
        QVERIFY(url.isValid());
        QCOMPARE(url.userName(), user);
        QCOMPARE(url.password(QUrl::FullyDecoded), pass);
        QCOMPARE(url.path(QUrl::FullyDecoded), folder.startsWith(u'/') ? folder : u'/' + folder);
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
    QCOMPARE(services.clipboard, QStringLiteral("ftp://xbox@192.168.0.5:21/F/Games/Halo%202/Maps/"));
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
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("browsed"); // empty: the message instead
    QTest::addColumn<QString>("message");

    QTest::addRow("stored site") << "http://halo2.example.org/mods"
                                 << "http://halo2.example.org/mods"
                                 << "";
    QTest::addRow("https, a port and a query") << "https://halo2.example.org:8443/forum?id=7"
                                               << "https://halo2.example.org:8443/forum?id=7"
                                               << "";
    QTest::addRow("scheme in capitals") << "HTTP://halo2.example.org/"
                                        << "http://halo2.example.org/"
                                        << "";
    QTest::addRow("a blank in the path") << "http://halo2.example.org/new mods"
                                         << "http://halo2.example.org/new%20mods"
                                         << "";
    QTest::addRow("bare host name") << "halo2.example.org/mods"
                                    << "http://halo2.example.org/mods"
                                    << "";
    QTest::addRow("bare host name and port") << "modhost:8080/x"
                                             << "http://modhost:8080/x"
                                             << "";
    QTest::addRow("empty address") << ""
                                   << ""
                                   << "Your favourite site has no address yet. Please set it in setup before "
                                      "you use this feature.";

    const QString notWeb = QStringLiteral(
        "Your favourite site's address is not a web address; only http and https addresses open. "
        "Please check it in setup.");
    for (const char* refused : {
             "file:///etc/passwd",
             "/etc/shadow",
             "~/notes.txt",
             "C:\\Windows\\notepad.exe",
             "javascript:alert(1)",
             "data:text/html,<script>alert(1)</script>",
             "smb://server/share",
             "ftp://halo2.example.org/",
             "mailto:me@halo2.example.org",
             "http:/etc/passwd",
             "http:///etc/passwd",
             "http://bad host/",
             "me@halo2.example.org",
         })
        QTest::addRow("refused: %s", refused) << refused << "" << notWeb;
}

void TestQuickAccess::website()
{
    QFETCH(QString, stored);
    QFETCH(QString, browsed);
    QFETCH(QString, message);
    TestFolder programFolder;
    programFolder.setSettings("[Website]\r\nname=H2\r\nURL=" + stored.toUtf8() + "\r\n");
    FakeDialogs dialogs;
    FakeServices services;
    QuickAccess tools(dialogs, services, nullptr);
    if (browsed.isEmpty())
        dialogs.messageAnswers << Answer::Ok;
    else
        services.browserAnswers << true;
    QSignalSpy finished(&tools, &QuickAccess::finished);
    tools.cmdWebsite_Click();
    QCOMPARE(services.browsed, browsed.isEmpty() ? QStringList{} : QStringList{browsed});
    if (browsed.isEmpty()) {
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].message.text, message);
        QCOMPARE(finished[0][1].value<Outcome>(), Outcome::Failed);
    } else {
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(finished[0][1].value<Outcome>(), Outcome::Done);
    }
}

QTEST_MAIN(TestQuickAccess)
#include "test_quickaccess.moc"
