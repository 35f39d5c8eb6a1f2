// Brindle installed with `cmake --install` into a temporary prefix, started as a user would start
// it from the desktop menu.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a command to its end; its output, or a failure of the test.
QByteArray run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120'000))
        qWarning("%s did not finish", qPrintable(program));
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void laysOutTheUsualPlaces();
    void desktopFileValidates();
    void answersOnTheTerminal();
    void firstStartWritesOnlyThePerUserFolder();

private:
    QTemporaryDir prefix_;
};

void TestInstall::initTestCase()
{
    QVERIFY(prefix_.isValid());
    int code = 0;
    const QByteArray out =
        run(QStringLiteral(BRINDLE_CMAKE),
            {"--install", QStringLiteral(BRINDLE_BUILD_DIR), "--prefix", prefix_.path()}, &code);
    QVERIFY2(code == 0, out.constData());
}

void TestInstall::laysOutTheUsualPlaces()
{
    QVERIFY(QFileInfo(prefix_.filePath("bin/brindle")).isExecutable());
    QVERIFY(QFileInfo(prefix_.filePath("bin/brindle-ppf")).isExecutable());
    QVERIFY(QFile::exists(prefix_.filePath("share/applications/brindle.desktop")));
    QVERIFY(QFile::exists(prefix_.filePath("share/man/man1/brindle.1.gz")));
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString icon =
            prefix_.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/brindle.png").arg(size));
        const QByteArray png = contents(icon);
        QVERIFY2(png.startsWith("\x89PNG"), qPrintable(icon));
        // The size the theme folder promises: width and height in the IHDR chunk.
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), quint32(size));
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), quint32(size));
    }
    QVERIFY(!QFile::exists(prefix_.filePath("bin/Settings.ini")));
}

void TestInstall::desktopFileValidates()
{
    int code = 0;
    const QByteArray out = run(QStringLiteral("desktop-file-validate"),
                               {prefix_.filePath("share/applications/brindle.desktop")}, &code);
    QVERIFY2(code == 0, out.constData());
    QVERIFY2(out.trimmed().isEmpty(), out.constData()); // not even a hint
}

void TestInstall::answersOnTheTerminal()
{
    int code = -1;
    QCOMPARE(run(prefix_.filePath("bin/brindle"), {"--version"}, &code).trimmed(),
             QByteArray("brindle " BRINDLE_VERSION));
    QCOMPARE(code, 0);
    QVERIFY(run(prefix_.filePath("bin/brindle"), {"--help"}, &code).startsWith("Usage: brindle"));
    QCOMPARE(code, 0);
}

void TestInstall::firstStartWritesOnlyThePerUserFolder()
{
    QTemporaryDir data, cwd;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", data.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd.path());
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(prefix_.filePath("bin/brindle"), {});
    QVERIFY(p.waitForStarted(10'000));
    const QString settings = data.filePath("Brindle/Settings.ini");
    QTRY_VERIFY_WITH_TIMEOUT(contents(settings).contains("URL="), 30'000);
    QCOMPARE(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished();
    QVERIFY(QFileInfo(data.filePath("Brindle/Resources")).isDir());
    QCOMPARE(QDir(prefix_.filePath("bin")).entryList(QDir::Files | QDir::Hidden).filter("Settings"),
             QStringList());
    QVERIFY(QDir(cwd.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
