// SPDX-License-Identifier: GPL-3.0-or-later
// The built program, copied into an empty folder and started as a user would start it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "testfolder.h"

#include <cstdio>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using brindle::test::inodeOf;

namespace {

const QByteArray kExpected = "[Entries]\r\ncombo1=0\r\ncombo2=0\r\ncombo3=0\r\ncombo4=0\r\n"
                             "combo5=0\r\ncombo6=0\r\ncombo7=0\r\ncombo8=0\r\n"
                             "[Website]\r\nname=Example Modding Site\r\nURL=http://modding.example.org/\r\n";

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Watches a folder for the program reading or writing its settings file.
class FolderWatch
{
public:
    explicit FolderWatch(const QString& folder)
    {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                                IN_CLOSE_NOWRITE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    }
    ~FolderWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool valid() const { return fd_ >= 0; }

    // Waits up to `ms` for events; returns the masks seen for "Settings.ini" (any case).
    QList<uint32_t> collect(int ms)
    {
        QList<uint32_t> masks;
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, ms) > 0) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + i);
                if (e->len &&
                    QString::fromLocal8Bit(e->name).compare("settings.ini", Qt::CaseInsensitive) == 0)
                    masks << e->mask;
                i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
            if (!masks.isEmpty())
                ms = 1000; // the rest of the start-up: give it a moment to write anything it would
        }
        return masks;
    }

private:
    int fd_ = -1;
};

} // namespace

class TestFirstStart : public QObject
{
    Q_OBJECT
private slots:
    void firstStartCreatesSettingsSecondChangesNothing();
    void folderNameThatIsNotTextStopsWithoutTouchingAnything();
};

void TestFirstStart::firstStartCreatesSettingsSecondChangesNothing()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath("brindle");
    QVERIFY(QFile::copy(QStringLiteral(BRINDLE_EXECUTABLE), program));
    QVERIFY(QDir(folder.path()).mkdir("Resources"));
    const QString settings = folder.filePath("Settings.ini");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    auto start = [&](QProcess& p) {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::rootPath()); // the settings go to the program's folder, not here
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, {});
        QVERIFY(p.waitForStarted(10000));
    };

    QProcess first;
    start(first);
    QTRY_VERIFY_WITH_TIMEOUT(contents(settings).contains("URL="), 30000);
    QTest::qWait(500);
    QCOMPARE(first.state(), QProcess::Running); // the window is up, not crashed
    QCOMPARE(contents(settings), kExpected);
    first.kill();
    first.waitForFinished();

    const auto inode = inodeOf(settings);
    FolderWatch watch(folder.path());
    QVERIFY(watch.valid());
    QProcess second;
    start(second);
    const QList<uint32_t> events = watch.collect(30000);
    QVERIFY2(!events.isEmpty(), "the second start never read its settings");
    for (uint32_t mask : events)
        QCOMPARE(mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE), 0u);
    QCOMPARE(second.state(), QProcess::Running);
    QCOMPARE(contents(settings), kExpected);
    QCOMPARE(inodeOf(settings), inode);
    second.kill();
    second.waitForFinished();
    QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    QCOMPARE(files, (QStringList{"Settings.ini", "brindle"}));
}

void TestFirstStart::folderNameThatIsNotTextStopsWithoutTouchingAnything()
{
    // "M\xe4p T\xf6\xf6ls" in Latin-1: not UTF-8, so not a name Qt can hand back as the same bytes.
    QTemporaryDir parent, elsewhere;
    const QByteArray folder = QFile::encodeName(parent.path()) + "/M\xe4p T\xf6\xf6ls";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    const QByteArray program = folder + "/brindle";
    {
        QFile in(QStringLiteral(BRINDLE_EXECUTABLE));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        FILE* out = std::fopen(program.constData(), "wb");
        QVERIFY(out);
        QCOMPARE(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out), size_t(bytes.size()));
        std::fclose(out);
        QVERIFY(::chmod(program.constData(), 0755) == 0);
    }
    const QByteArray theirs = "[Website]\r\nname=Not mine\r\n";
    QFile other(QDir(elsewhere.path()).filePath("Settings.ini"));
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write(theirs) == theirs.size());
    other.close();

    // Started by its bytes from a shell, from the other folder. The stop shows a message box,
    // which nobody answers here: the line on standard error is what the test reads.
    QByteArray octal;
    for (const char c : program)
        octal += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(elsewhere.path());
    p.start("/bin/sh", {"-c", QString::fromLatin1("exec \"$(printf '" + octal + "')\"")});
    QVERIFY(p.waitForStarted(10000));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += p.readAllStandardError()).contains("not valid text") ||
                                 p.state() != QProcess::Running,
                             30000);
    QVERIFY2(said.contains("not valid text"), said.constData());
    p.kill();
    p.waitForFinished();
    QFile again(QDir(elsewhere.path()).filePath("Settings.ini"));
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), theirs);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Settings.ini"});
    QVERIFY(::access((folder + "/Settings.ini").constData(), F_OK) != 0);
}

QTEST_GUILESS_MAIN(TestFirstStart)
#include "test_firststart.moc"
