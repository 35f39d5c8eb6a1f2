// SPDX-License-Identifier: GPL-3.0-or-later
// Where a copy of Brindle keeps its settings, and what it says without a display.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <sys/stat.h>

#include "desktop.h"
#include "unprivileged.h"

using namespace brindle;
using brindle::test::runUnprivileged;

namespace {

// Sets an environment variable for as long as it lives.
class EnvGuard
{
public:
    // The earlier state is saved before changing anything. A null QByteArray unsets the variable,
    // while an empty non-null one sets it to empty; the rows "nothing" and "empty values" rely on
    // that difference.
    EnvGuard(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        old_ = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // A variable that was unset before is removed again rather than left set to an empty value.
    ~EnvGuard()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Mode 0777 lets whatever user the function passed to runUnprivileged runs as create the per-user
// folder inside this one.
void makeWorldUsable(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), 0777);
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT
private slots:
    void missingDisplay_data();
    void missingDisplay();
    void writablePortableCopyKeepsItsFolder();
    void installedCopyUsesPerUserFolder();
    void readOnlyCopyUsesPerUserFolder();
    void readOnlyCopyWithoutPerUserFolderSaysSo();
};

void TestDesktop::missingDisplay_data()
{
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("qpa");
    QTest::addColumn<bool>("missing");
    // All three variables absent means no display.
    QTest::addRow("nothing") << QByteArray() << QByteArray() << QByteArray() << true;
    // Set but empty values still count as missing.
    QTest::addRow("empty values") << QByteArray("") << QByteArray("") << QByteArray() << true;
    QTest::addRow("X11") << QByteArray(":0") << QByteArray() << QByteArray() << false;
    QTest::addRow("Wayland") << QByteArray() << QByteArray("wayland-0") << QByteArray() << false;
    // Naming a Qt platform is enough, even without DISPLAY or WAYLAND_DISPLAY.
    QTest::addRow("chosen platform") << QByteArray() << QByteArray() << QByteArray("offscreen") << false;
}

void TestDesktop::missingDisplay()
{
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, qpa);
    QFETCH(bool, missing);
    EnvGuard d("DISPLAY", display), w("WAYLAND_DISPLAY", wayland), q("QT_QPA_PLATFORM", qpa);
    const QString why = brindle::missingDisplay();
    QCOMPARE(!why.isEmpty(), missing);
    // The explanation for a missing display is a single line.
    if (missing)
        QVERIFY(!why.contains(u'\n'));
}

void TestDesktop::writablePortableCopyKeepsItsFolder()
{
    // XDG_DATA_HOME points at an empty temporary folder, so anything created outside the program
    // folder would show up there.
    QTemporaryDir program, data;
    EnvGuard x("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const DataFolder f = chooseDataFolder(program.path());
    QCOMPARE(f.path, program.path());
    QVERIFY(f.portable);
    QVERIFY(QDir(data.path()).isEmpty()); // nothing made elsewhere
}

void TestDesktop::installedCopyUsesPerUserFolder()
{
    QTemporaryDir prefix, data;
    // A bin folder beside share/brindle makes the program folder look installed, so settings go to
    // XDG_DATA_HOME/Brindle and its Resources folder is created.
    QVERIFY(QDir().mkpath(prefix.filePath("bin")) && QDir().mkpath(prefix.filePath("share/brindle")));
    EnvGuard x("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const DataFolder f = chooseDataFolder(prefix.filePath("bin"));
    QCOMPARE(f.path, data.filePath("Brindle"));
    QVERIFY(!f.portable);
    QVERIFY(QFileInfo(data.filePath("Brindle/Resources")).isDir());
}

void TestDesktop::readOnlyCopyUsesPerUserFolder()
{
    QTemporaryDir program, data;
    makeWorldUsable(data.path());
    ::chmod(QFile::encodeName(program.path()).constData(), 0555);
    // Paths are encoded beforehand and captured by reference. The function returns 1 for a wrong
    // or portable choice, 2 when Resources was not made, and 0 on success.
    const QByteArray programPath = QFile::encodeName(program.path()),
                     dataPath = QFile::encodeName(data.path());
    const int code = runUnprivileged([&] {
        qputenv("XDG_DATA_HOME", dataPath);
        const DataFolder f = chooseDataFolder(QFile::decodeName(programPath));
        if (f.portable || f.path != QFile::decodeName(dataPath) + "/Brindle")
            return 1;
        return QFileInfo(f.path + "/Resources").isDir() ? 0 : 2;
    });
    ::chmod(QFile::encodeName(program.path()).constData(), 0755);
    QCOMPARE(code, 0);
}

void TestDesktop::readOnlyCopyWithoutPerUserFolderSaysSo()
{
    QTemporaryDir program, data;
    ::chmod(QFile::encodeName(program.path()).constData(), 0555);
    ::chmod(QFile::encodeName(data.path()).constData(), 0555);
    const QByteArray programPath = QFile::encodeName(program.path()),
                     dataPath = QFile::encodeName(data.path());
    const int code = runUnprivileged([&] {
        // The per-user folder would sit under a read-only folder, so it cannot be made. The result
        // must be an empty path and a problem naming the program folder.
        qputenv("XDG_DATA_HOME", dataPath + "/cannot");
        const DataFolder f = chooseDataFolder(QFile::decodeName(programPath));
        return f.path.isEmpty() && f.problem.contains(QFile::decodeName(programPath)) ? 0 : 1;
    });
    ::chmod(QFile::encodeName(program.path()).constData(), 0755);
    ::chmod(QFile::encodeName(data.path()).constData(), 0755);
    QCOMPARE(code, 0);
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "test_desktop.moc"
