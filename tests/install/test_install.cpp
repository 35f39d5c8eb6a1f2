// SPDX-License-Identifier: GPL-3.0-or-later
// Brindle installed with `cmake --install` into a temporary prefix, started as a user would start
// it from the desktop menu.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Reads a whole file. A file that is missing or cannot be opened gives an empty array, so a later
// startsWith or contains check simply comes out false, and the polling start-up tests can keep
// retrying until the file appears.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a command to its end; its output, or a failure of the test.
QByteArray run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess p;
    // Merged channels put error text into the returned bytes as well, so initTestCase can show the
    // complete output of a failed install as its failure message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // Waits up to two minutes. If the program has not finished by then, only a warning naming it
    // is printed, and whatever output has arrived so far is still returned.
    if (!p.waitForFinished(120'000))
        qWarning("%s did not finish", qPrintable(program));
    // A crash reports -1 rather than the code the process happened to leave, so callers that
    // require 0 treat a crash as a failure.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

} // namespace

// QtTest runs these slots in the order they are declared. Every slot after initTestCase depends on
// the installation that initTestCase puts into prefix_.
class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void laysOutTheUsualPlaces();
    void checkedByTheDistributionsTools_data();
    void checkedByTheDistributionsTools();
    void answersOnTheTerminal();
    void firstStartWritesOnlyThePerUserFolder();
    void secondStartHandsOverToTheFirst();

private:
    // The temporary installation prefix. It lives as long as the test object, so every slot sees
    // the same installed tree, and the folder is removed when the object goes.
    QTemporaryDir prefix_;
};

void TestInstall::initTestCase()
{
    // If initTestCase fails, QtTest runs none of the test functions, so a prefix that cannot be
    // created stops the whole run here.
    QVERIFY(prefix_.isValid());
    int code = 0;
    // BRINDLE_CMAKE and BRINDLE_BUILD_DIR come from the build as string literals. The install goes
    // into the temporary prefix rather than into the configured one.
    const QByteArray out =
        run(QStringLiteral(BRINDLE_CMAKE),
            {"--install", QStringLiteral(BRINDLE_BUILD_DIR), "--prefix", prefix_.path()}, &code);
    QVERIFY2(code == 0, out.constData());
    // Builds the MIME caches under the prefix from the installed package XML. Without them, the
    // xdg-mime rows of checkedByTheDistributionsTools could not see the patch type.
    const QByteArray mime =
        run(QStringLiteral("update-mime-database"), {prefix_.filePath("share/mime")}, &code);
    QVERIFY2(code == 0, mime.constData());
}

void TestInstall::laysOutTheUsualPlaces()
{
    QVERIFY(QFileInfo(prefix_.filePath("bin/brindle")).isExecutable());
    QVERIFY(QFileInfo(prefix_.filePath("bin/brindle-ppf")).isExecutable());
    // Each path is joined with BRINDLE_APP_ID by string-literal concatenation at compile time. A
    // failed check prints the path that is missing.
    for (const char* file :
         {"share/applications/" BRINDLE_APP_ID ".desktop", "share/metainfo/" BRINDLE_APP_ID ".metainfo.xml",
          "share/mime/packages/brindle-ppf.xml", "share/man/man1/brindle.1.gz",
          "share/man/man1/brindle-ppf.1.gz", "share/doc/brindle/copyright", "share/doc/brindle/changelog.gz",
          "share/brindle/translations/brindle_en.qm"})
        QVERIFY2(QFile::exists(prefix_.filePath(QString::fromLatin1(file))), file);
    // One icon is expected for each hicolor size folder, and each is read whole to check its
    // header.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString icon =
            prefix_.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/brindle.png").arg(size));
        const QByteArray png = contents(icon);
        // A missing icon reads as empty, fails this check and names its path.
        QVERIFY2(png.startsWith("\x89PNG"), qPrintable(icon));
        // The size the theme folder promises: width and height in the IHDR chunk.
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), quint32(size));
        // Offsets follow the PNG layout: an 8-byte signature, then the IHDR chunk's 4-byte length
        // and 4-byte type. That puts the big-endian width at byte 16 and the height at byte 20;
        // for the 48 folder, both must read 48.
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), quint32(size));
    }
    // The settings file must not be installed next to the program.
    QVERIFY(!QFile::exists(prefix_.filePath("bin/Settings.ini")));
}

void TestInstall::checkedByTheDistributionsTools_data()
{
    // %p is the prefix, %d the Debian package, %f a folder of patches; `absent` must not be printed.
    QTest::addColumn<QString>("program");
    // The arguments and the printed text may hold the placeholders %p, %d and %f; the program may
    // hold %p. The test function expands them once the temporary folders exist.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed"); // part of the output; empty: the output is empty
    QTest::addColumn<QStringList>("absent");

    // Info tags shown too: the hardening ones and an unneeded .comment must be gone as well.
    QTest::newRow("lintian") << "lintian" << QStringList{"-I", "--fail-on", "error,warning", "%d"} << 0
                             << QString() << QStringList{"E: ", "W: ", "hardening-no", "unneeded-section"};
    // --no-net keeps the validation offline, so the result does not depend on the network.
    QTest::newRow("appstreamcli validate")
        << "appstreamcli"
        << QStringList{"validate", "--no-net", "%p/share/metainfo/" BRINDLE_APP_ID ".metainfo.xml"} << 0
        << "Validation was successful" << QStringList{"E:", "W:"};
    // desktop-file-validate prints nothing for a valid file, so an empty output is the pass
    // condition.
    QTest::newRow("desktop-file-validate")
        << "desktop-file-validate" << QStringList{"%p/share/applications/" BRINDLE_APP_ID ".desktop"} << 0
        << QString() << QStringList{};
    QTest::newRow("brindle-ppf --version")
        << "%p/bin/brindle-ppf" << QStringList{"--version"} << 0 << "brindle-ppf " BRINDLE_VERSION "\n"
        << QStringList{};
    // -w prints the path of the page man would show, and -M limits the search to the prefix. The
    // expected path therefore proves the compressed page is found in the installed tree.
    QTest::newRow("man -w brindle-ppf") << "man" << QStringList{"-M", "%p/share/man", "-w", "brindle-ppf"}
                                        << 0 << "%p/share/man/man1/brindle-ppf.1.gz" << QStringList{};
    // An unknown option must end with exit code 2 and print the usage text.
    QTest::newRow("brindle --bogus") << "%p/bin/brindle" << QStringList{"--bogus"} << 2 << "Usage: brindle"
                                     << QStringList{};
    QTest::newRow("brindle with two patches")
        << "%p/bin/brindle" << QStringList{"a.ppf", "b.ppf"} << 2 << "one patch at a time" << QStringList{};
    // The file name contains a space. It is passed to xdg-mime as one argument and matched by its
    // .ppf extension.
    QTest::newRow("xdg-mime, a .ppf") << "xdg-mime" << QStringList{"query", "filetype", "%f/sniper fix.ppf"}
                                      << 0 << "application/x-ppf-patch\n"
                                      << QStringList{};
    // patch.bin has no .ppf extension, so only a content match from the installed MIME XML can
    // give the patch type.
    QTest::newRow("xdg-mime, a renamed patch by its signature")
        << "xdg-mime" << QStringList{"query", "filetype", "%f/patch.bin"} << 0 << "application/x-ppf-patch\n"
        << QStringList{};
}

void TestInstall::checkedByTheDistributionsTools()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QFETCH(QStringList, absent);

    // A fresh folder for each row. It holds the copied patches and, below it, the data home used
    // as XDG_DATA_HOME.
    QTemporaryDir patches;
    QFile::copy(QStringLiteral(BRINDLE_TEST_DATA "/ppf/plain.ppf"), patches.filePath("sniper fix.ppf"));
    QFile::copy(QStringLiteral(BRINDLE_TEST_DATA "/ppf/undo.ppf"), patches.filePath("patch.bin"));
    // Takes the first package the pattern matches. When there is none, value(0) gives an empty
    // QFileInfo, whose empty path is what the check below catches.
    const QString deb = QDir(QStringLiteral(BRINDLE_BUILD_DIR "/package"))
                            .entryInfoList({"brindle_*.deb"}, QDir::Files)
                            .value(0)
                            .filePath();
    // Applied to the program, to every argument and to the printed text, so expected paths such as
    // the man page location match the real temporary prefix.
    auto expand = [&](QString text) {
        return text.replace("%p", prefix_.path()).replace("%d", deb).replace("%f", patches.path());
    };
    // Only rows that pass the package need it. The other rows run even when no package has been
    // built.
    if (arguments.contains("%d"))
        QVERIFY2(!deb.isEmpty(),
                 "no package in " BRINDLE_BUILD_DIR "/package (the package_deb test makes it)");
    for (QString& a : arguments)
        a = expand(a);

    // The MIME database of the prefix, seen as a GNOME desktop sees it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // xdg-mime chooses how to look up a type from the desktop it detects. Fixing the desktop to
    // GNOME keeps the answer the same on any machine that runs the test.
    env.insert("XDG_CURRENT_DESKTOP", "GNOME");
    // The prefix's share folder comes first, so its MIME database is searched before the system's.
    env.insert("XDG_DATA_DIRS", prefix_.filePath("share") + ":/usr/share");
    // A data home inside the temporary folder keeps the user's own MIME entries out of the lookup.
    env.insert("XDG_DATA_HOME", patches.filePath("data"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(expand(program), arguments);
    // Unlike run(), a timeout here fails the row outright. The limit is five minutes.
    QVERIFY2(p.waitForFinished(300'000), qPrintable(program));
    QString out = QString::fromUtf8(p.readAll());
    // This notice is removed so that a run as root can still meet the rows that require empty
    // output.
    out.remove(QStringLiteral("running with root privileges is not recommended!")); // lintian, as root
    // A crash fails here, before its exit code could be mistaken for the expected one.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == exitCode, qPrintable(out));
    if (printed.isEmpty())
        QVERIFY2(out.trimmed().isEmpty(), qPrintable(out)); // not even a hint
    else
        QVERIFY2(out.contains(expand(printed)), qPrintable(out));
    // Absent strings are matched as written, without expanding placeholders.
    for (const QString& a : absent)
        QVERIFY2(!out.contains(a), qPrintable(out));
}

void TestInstall::answersOnTheTerminal()
{
    int code = -1;
    // The version line must match exactly once the trailing newline is trimmed, and --help must
    // begin with the usage line; both calls must exit with 0.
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
    // The offscreen platform lets the window start without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", data.path());
    p.setProcessEnvironment(env);
    // The working directory is an empty temporary folder, so any file written relative to it shows
    // up in the final check.
    p.setWorkingDirectory(cwd.path());
    // The program's output goes straight to the test's own output; nothing is read back here.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(prefix_.filePath("bin/brindle"), {});
    QVERIFY(p.waitForStarted(10'000));
    const QString settings = data.filePath("Brindle/Settings.ini");
    // Polls for up to 30 seconds. The settings file appears in a Brindle folder under the data
    // home, and a URL= line shows that its website section has been written.
    QTRY_VERIFY_WITH_TIMEOUT(contents(settings).contains("URL="), 30'000);
    // The program must still be running after writing its settings, not have exited.
    QCOMPARE(p.state(), QProcess::Running);
    // Killed rather than closed, so the checks that follow see only what was written during
    // start-up.
    p.kill();
    p.waitForFinished();
    QVERIFY(QFileInfo(data.filePath("Brindle/Resources")).isDir());
    // Hidden files are listed as well, so a settings file of any visibility next to the program
    // fails the check.
    QCOMPARE(QDir(prefix_.filePath("bin")).entryList(QDir::Files | QDir::Hidden).filter("Settings"),
             QStringList());
    QVERIFY(QDir(cwd.path()).isEmpty());
}

void TestInstall::secondStartHandsOverToTheFirst()
{
    QTemporaryDir data, otherData, runtime;
    // Owner-only permissions, as the runtime directory of a session is expected to have.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // All three starts share this runtime directory, while the data home is chosen per call; a
    // start can reach an earlier one only through what they share.
    auto start = [&](QProcess& p, const QString& dataHome, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", dataHome);
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(prefix_.filePath("bin/brindle"), arguments);
    };
    QProcess first;
    start(first, data.path(), {});
    // The first instance counts as ready once its settings hold a URL= line.
    QTRY_VERIFY_WITH_TIMEOUT(contents(data.filePath("Brindle/Settings.ini")).contains("URL="), 30'000);

    // The second start, with a file, ends at once and leaves the first running.
    QProcess second;
    // Any existing path serves as the file argument; here it is the program itself.
    start(second, data.path(), {prefix_.filePath("bin/brindle")});
    QVERIFY(second.waitForFinished(30'000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The first instance keeps running after the second one has ended.
    QCOMPARE(first.state(), QProcess::Running);

    // Other settings (another copy's folder): a Brindle of its own that keeps running.
    QProcess other;
    // Same runtime directory, but a different data home.
    start(other, otherData.path(), {});
    QTRY_VERIFY_WITH_TIMEOUT(contents(otherData.filePath("Brindle/Settings.ini")).contains("URL="), 30'000);
    // false here means it was still running after one second, so it did not hand over to the first
    // instance.
    QVERIFY(!other.waitForFinished(1000));
    // Both remaining instances are killed and reaped so that none outlives the test.
    for (QProcess* p : {&first, &other}) {
        p->kill();
        p->waitForFinished();
    }
}

// A GUI-less main is enough here because the application under test always runs in processes of
// its own.
QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
