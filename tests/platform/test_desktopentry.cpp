// Which program gets an ftp:// address: the desktop's handler unless it is a web browser, then
// FTP clients and file managers that can mount it, as far as they are installed.

#include <QTest>

#include "desktopentry.h"

using namespace brindle;

// One data-driven slot: FtpLookups stands in for the desktop by providing the handler's file text,
// a PATH search and a file-existence check.
class TestDesktopEntry : public QObject
{
    Q_OBJECT
private slots:
    void ftpPrograms_data();
    void ftpPrograms();
};

void TestDesktopEntry::ftpPrograms_data()
{
    QTest::addColumn<QByteArray>("handler");    // the default handler's desktop file, or empty
    QTest::addColumn<QStringList>("installed"); // programs on the PATH; "gvfs" for its FTP backend
    QTest::addColumn<QStringList>("first");     // program and arguments of the first choice, or empty

    const QString url = QStringLiteral("ftp://xbox:x@10.0.0.2:21/E/");
    // A handler that is not a browser comes first. Its %u becomes the address and "filezilla"
    // resolves through findExecutable to /usr/bin/filezilla.
    QTest::addRow("FTP client set as handler")
        << QByteArray("[Desktop Entry]\nName=FileZilla\nExec=filezilla %u\n") << QStringList{"filezilla"}
        << QStringList{"/usr/bin/filezilla", url};
    // A quoted Exec path with blanks is one program, %U also becomes the single address, and the
    // Exec line under the Desktop Action group is not used.
    QTest::addRow("quoted program, list of addresses")
        << QByteArray(
               "[Desktop Entry]\nExec=\"/opt/My FTP/ftp client\" --open %U\n[Desktop Action x]\nExec=y\n")
        << QStringList{"/opt/My FTP/ftp client"} << QStringList{"/opt/My FTP/ftp client", "--open", url};
    // Categories with WebBrowser mark the handler as a browser. With nothing else installed, the
    // list is empty.
    QTest::addRow("browser as handler is passed over")
        << QByteArray("[Desktop Entry]\nName=Firefox\nExec=firefox %u\nCategories=Network;WebBrowser;\n")
        << QStringList{"firefox"} << QStringList{};
    // With no Categories, a MimeType naming the http scheme handler also marks a browser, so the
    // choice falls to FileZilla.
    QTest::addRow("browser by its address types, then FileZilla")
        << QByteArray("[Desktop Entry]\nExec=chromium %U\nMimeType=text/html;x-scheme-handler/http;\n")
        << QStringList{"chromium", "filezilla"} << QStringList{"/usr/bin/filezilla", url};
    // On KDE, kioclient5 opens the address with its "exec" argument.
    QTest::addRow("no handler, KDE") << QByteArray() << QStringList{"kioclient5", "dolphin"}
                                     << QStringList{"/usr/bin/kioclient5", "exec", url};
    // Nautilus counts only when gvfs's FTP mount file exists.
    QTest::addRow("GNOME files without gvfs's FTP")
        << QByteArray() << QStringList{"nautilus"} << QStringList{};
    QTest::addRow("GNOME files with gvfs's FTP") << QByteArray() << QStringList{"nautilus", "gvfs"}
                                                 << QStringList{"/usr/bin/nautilus", "--new-window", url};
    QTest::addRow("nothing") << QByteArray() << QStringList{} << QStringList{};
}

void TestDesktopEntry::ftpPrograms()
{
    QFETCH(QByteArray, handler);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, first);
    FtpLookups lookups;
    lookups.defaultHandler = handler;
    // Absolute names count only if listed as given; bare names resolve to /usr/bin/<name>.
    lookups.findExecutable = [&](const QString& name) -> QString {
        if (name.startsWith(u'/'))
            return installed.contains(name) ? name : QString();
        return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
    };
    // Only the gvfs FTP mount file exists, and only when "gvfs" is in the list.
    lookups.fileExists = [&](const QString& path) {
        return installed.contains(QStringLiteral("gvfs")) &&
               path.endsWith(QStringLiteral("gvfs/mounts/ftp.mount"));
    };
    const QList<ProgramChoice> choices =
        brindle::ftpPrograms(QStringLiteral("ftp://xbox:x@10.0.0.2:21/E/"), lookups);
    if (first.isEmpty()) {
        QVERIFY(choices.isEmpty());
        return;
    }
    QVERIFY(!choices.isEmpty());
    // The first choice is compared as its program followed by its arguments.
    QCOMPARE(QStringList{choices.front().program} + choices.front().arguments, first);
    // Every choice is checked, not just the first, so no browser appears anywhere in the list.
    for (const ProgramChoice& c : choices)
        QVERIFY(!c.program.contains(QStringLiteral("firefox")) &&
                !c.program.contains(QStringLiteral("chromium")));
}

QTEST_MAIN(TestDesktopEntry)
#include "test_desktopentry.moc"
