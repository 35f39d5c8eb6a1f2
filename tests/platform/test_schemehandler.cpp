// SPDX-License-Identifier: GPL-3.0-or-later
// Which program gets an ftp:// address, asked of GIO on desktop files of a private data folder:
// the desktop's handler unless it is a web browser or runs in a terminal, then the other
// programs registered for ftp addresses, then FTP clients and file managers on the PATH that can
// show it. Each case runs in a child process of its own, since GIO reads the XDG folders once;
// the programs are stand-ins that only record how they were started.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "schemehandler.h"

using namespace brindle;

namespace {

const QString kUrl = QStringLiteral("ftp://xbox:x@10.0.0.2:21/E/");

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable)
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// A desktop of its own in a temporary folder: desktop files, the user's defaults, the cache
// update-desktop-database keeps of what each program opens, and stand-in programs that record
// their arguments.
class PrivateDesktop
{
public:
    PrivateDesktop() { QDir().mkpath(dir_.filePath("none")); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString bin() const { return dir_.filePath("bin"); }

    void install(const QString& program)
    {
        const QByteArray record = dir_.filePath("started").toUtf8();
        writeFile(bin() + u'/' + program,
                  "#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" > '" + record + ".new'\n/bin/mv '" + record +
                      ".new' '" + record + "'\n",
                  true);
    }
    // A program's desktop file; it is the default for `defaultFor` (a MIME type) when given.
    void addProgram(const QString& name, QString contents, const QString& opens,
                    const QString& defaultFor = {})
    {
        contents.replace(QStringLiteral("@BIN@"), bin());
        writeFile(dir_.filePath("data/applications/") + name, contents.toUtf8());
        cache_[opens] << name;
        if (!defaultFor.isEmpty())
            defaults_ += defaultFor + u'=' + name + u'\n';
    }

    // Runs `body` in a child process that sees only this desktop; what it returns.
    QByteArray run(const std::function<QByteArray()>& body) const
    {
        QString cache = QStringLiteral("[MIME Cache]\n");
        for (auto it = cache_.cbegin(); it != cache_.cend(); ++it)
            cache += it.key() + u'=' + it.value().join(u';') + QStringLiteral(";\n");
        writeFile(dir_.filePath("data/applications/mimeinfo.cache"), cache.toUtf8());
        writeFile(dir_.filePath("config/mimeapps.list"), "[Default Applications]\n" + defaults_.toUtf8());
        int ends[2];
        if (::pipe(ends) != 0)
            return "no pipe";
        const pid_t pid = ::fork();
        if (pid == 0) {
            // No session bus either, to announce starts on.
            ::setenv("XDG_DATA_HOME", qPrintable(dir_.filePath("data")), 1);
            ::setenv("XDG_DATA_DIRS", qPrintable(dir_.filePath("none")), 1);
            ::setenv("XDG_CONFIG_HOME", qPrintable(dir_.filePath("config")), 1);
            ::setenv("XDG_CONFIG_DIRS", qPrintable(dir_.filePath("none")), 1);
            ::setenv("XDG_CURRENT_DESKTOP", "", 1);
            ::setenv("PATH", qPrintable(bin()), 1);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", qPrintable("unix:path=" + dir_.filePath("nobus")), 1);
            const QByteArray out = body();
            ::_exit(::write(ends[1], out.constData(), size_t(out.size())) == out.size() ? 0 : 1);
        }
        ::close(ends[1]);
        QByteArray said;
        char buffer[512];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, n);
        ::close(ends[0]);
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "the child failed";
        return said;
    }

    // The arguments the stand-in program that was started got, once it has recorded them.
    QStringList started() const
    {
        const QString record = dir_.filePath("started");
        for (int i = 0; i < 1000 && !QFile::exists(record); ++i)
            QTest::qWait(10);
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("nothing was started")};
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        lines.removeLast(); // after the last line break
        if (!lines.isEmpty())
            lines.removeFirst(); // the program's name
        return lines;
    }

private:
    QTemporaryDir dir_;
    QMap<QString, QStringList> cache_;
    QString defaults_;
};

} // namespace

class TestSchemeHandler : public QObject
{
    Q_OBJECT
private slots:
    void ftpPrograms_data();
    void ftpPrograms();
    void browserGetsANewWindow_data();
    void browserGetsANewWindow();
};

void TestSchemeHandler::ftpPrograms_data()
{
    QTest::addColumn<QStringList>("desktopFiles"); // name=contents; the first one is the ftp default
    QTest::addColumn<QStringList>("installed");    // programs on the PATH; "gvfs" for its FTP backend
    QTest::addColumn<QString>("first");            // the first choice's desktop id or program, or empty
    QTest::addColumn<QStringList>("started");      // the arguments it gets

    const QString url = kUrl;
    QTest::addRow("FTP client set as handler")
        << QStringList{"filezilla.desktop=[Desktop Entry]\nType=Application\nName=FileZilla\nExec=filezilla "
                       "%u\nMimeType=x-scheme-handler/ftp;\n"}
        << QStringList{"filezilla"} << "filezilla.desktop" << QStringList{url};
    QTest::addRow("quoted program, list of addresses")
        << QStringList{"myftp.desktop=[Desktop Entry]\nType=Application\nName=My FTP\nExec=\"@BIN@/ftp "
                       "client\" "
                       "--open %U\nMimeType=x-scheme-handler/ftp;\n[Desktop Action x]\nExec=y\n"}
        << QStringList{"ftp client"} << "myftp.desktop" << QStringList{"--open", url};
    QTest::addRow("browser as handler is passed over")
        << QStringList{"firefox.desktop=[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox "
                       "%u\nCategories=Network;WebBrowser;\nMimeType=x-scheme-handler/ftp;\n"}
        << QStringList{"firefox"} << "" << QStringList{};
    QTest::addRow("browser by its address types, then FileZilla")
        << QStringList{"chromium.desktop=[Desktop Entry]\nType=Application\nName=Chromium\nExec=chromium "
                       "%U\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/ftp;\n"}
        << QStringList{"chromium", "filezilla"} << "filezilla" << QStringList{url};
    QTest::addRow("terminal program as handler is passed over")
        << QStringList{"lftp.desktop=[Desktop Entry]\nType=Application\nName=LFTP\nExec=lftp "
                       "%u\nTerminal=true\n"
                       "MimeType=x-scheme-handler/ftp;\n"}
        << QStringList{"lftp"} << "" << QStringList{};
    QTest::addRow("browser as handler, another ftp program registered")
        << QStringList{"firefox.desktop=[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox "
                       "%u\nCategories=Network;WebBrowser;\nMimeType=x-scheme-handler/ftp;\n",
                       "gftp.desktop=[Desktop Entry]\nType=Application\nName=gFTP\nExec=gftp %u\n"
                       "MimeType=x-scheme-handler/ftp;\n"}
        << QStringList{"firefox", "gftp"} << "gftp.desktop" << QStringList{url};
    QTest::addRow("local files only: passed over")
        << QStringList{"viewer.desktop=[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n"
                       "MimeType=x-scheme-handler/ftp;\n"}
        << QStringList{"viewer"} << "" << QStringList{};
    QTest::addRow("no handler, KDE") << QStringList{} << QStringList{"kioclient5", "dolphin"} << "kioclient5"
                                     << QStringList{"exec", url};
    QTest::addRow("GNOME files without gvfs's FTP")
        << QStringList{} << QStringList{"nautilus"} << "" << QStringList{};
    QTest::addRow("GNOME files with gvfs's FTP")
        << QStringList{} << QStringList{"nautilus", "gvfs"} << "nautilus" << QStringList{"--new-window", url};
    QTest::addRow("nothing") << QStringList{} << QStringList{} << "" << QStringList{};
}

void TestSchemeHandler::ftpPrograms()
{
    QFETCH(QStringList, desktopFiles);
    QFETCH(QStringList, installed);
    QFETCH(QString, first);
    QFETCH(QStringList, started);

    PrivateDesktop desktop;
    for (const QString& program : installed)
        if (program != u"gvfs")
            desktop.install(program);
    for (qsizetype i = 0; i < desktopFiles.size(); ++i)
        desktop.addProgram(desktopFiles[i].section(u'=', 0, 0), desktopFiles[i].section(u'=', 1),
                           QStringLiteral("x-scheme-handler/ftp"),
                           i == 0 ? QStringLiteral("x-scheme-handler/ftp") : QString());
    if (installed.contains(QStringLiteral("gvfs")))
        writeFile(desktop.path("gvfs/ftp.mount"), "[Mount]\n");

    const QByteArray said = desktop.run([&] {
        const QList<ProgramChoice> choices = brindle::ftpPrograms(kUrl, desktop.path("gvfs/ftp.mount"));
        QByteArray out;
        if (!choices.isEmpty()) {
            const ProgramChoice& c = choices.front();
            out = (c.desktopId.isEmpty() ? QFileInfo(c.program).fileName() : c.desktopId).toUtf8() + '\n';
            out += startProgram(c, kUrl) ? "started\n" : "not started\n";
        }
        for (const ProgramChoice& c : choices)
            if (c.desktopId.contains(u"firefox") || c.desktopId.contains(u"chromium") ||
                c.program.contains(u"firefox") || c.program.contains(u"chromium"))
                out += "a web browser is among the choices\n";
        return out;
    });
    if (first.isEmpty()) {
        QCOMPARE(QString::fromUtf8(said), QString());
        return;
    }
    QCOMPARE(QString::fromUtf8(said), first + QStringLiteral("\nstarted\n"));
    // The program got the address as its desktop file or the known command line says.
    QCOMPARE(desktop.started(), started);
}

void TestSchemeHandler::browserGetsANewWindow_data()
{
    QTest::addColumn<QString>("desktopFile");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("started");
    const QString url = QStringLiteral("http://mods.example.net/halo2/new/");
    QTest::addRow("browser with a new-window action")
        << "[Desktop Entry]\nType=Application\nName=Browser\nExec=browser "
           "%u\nMimeType=x-scheme-handler/http;\n"
           "Actions=new-window;\n[Desktop Action new-window]\nName=New Window\nExec=browser --new-window %u\n"
        << true << QStringList{"--new-window", url};
    QTest::addRow("browser without one") << "[Desktop Entry]\nType=Application\nName=Browser\nExec=browser "
                                            "%u\nMimeType=x-scheme-handler/http;\n"
                                         << false << QStringList{};
}

void TestSchemeHandler::browserGetsANewWindow()
{
    QFETCH(QString, desktopFile);
    QFETCH(bool, opened);
    QFETCH(QStringList, started);
    PrivateDesktop desktop;
    desktop.install(QStringLiteral("browser"));
    desktop.addProgram(QStringLiteral("browser.desktop"), desktopFile,
                       QStringLiteral("x-scheme-handler/http"), QStringLiteral("x-scheme-handler/http"));
    const QByteArray said = desktop.run([] {
        return openInNewBrowserWindow(QStringLiteral("http://mods.example.net/halo2/new/"))
                   ? QByteArray("opened")
                   : QByteArray("not opened");
    });
    QCOMPARE(said, QByteArray(opened ? "opened" : "not opened"));
    if (opened)
        QCOMPARE(desktop.started(), started);
}

QTEST_MAIN(TestSchemeHandler)
#include "test_schemehandler.moc"
