// What the user is told when the settings file cannot be read or written.

#include <QDir>
#include <QTest>

#include "fakeplatform.h"
#include "frmMain.h"
#include "modINI.h"
#include "profilestore.h"
#include "settingsfailures.h"
#include "testfolder.h"

using namespace brindle;

namespace {
struct ExitCalled
{
    int code;
};
} // namespace

class TestSettingsFailures : public QObject
{
    Q_OBJECT
private slots:
    void unreadableSettingsEndTheProgram();
    void failedWriteIsExplainedOnce();
    // Two functions in a row, each with its own platform: the first one's handlers must be gone
    // when the second one's write fails.
    void writeSucceedsWhileThisFunctionListens();
    void laterFailureReachesOnlyTheCurrentListener();
};

void TestSettingsFailures::unreadableSettingsEndTheProgram()
{
    test::TestFolder folder;
    test::FakePlatform platform;
    const auto reporting = reportSettingsFailuresTo(platform, [](int code) { throw ExitCalled{code}; });
    QVERIFY(QDir(folder.path()).mkdir("Settings.ini"));
    frmMain window(platform);
    try {
        window.Form_Load();
        QFAIL("the load went on after a failed read");
    } catch (const ExitCalled& e) {
        QCOMPARE(e.code, 1);
    }
    QCOMPARE(platform.messages.size(), 1);
    QCOMPARE(platform.messages[0].text, QStringLiteral("Error into INI file"));
    QCOMPARE(platform.messages[0].style, int(MsgBox::OkOnly));
    QCOMPARE(platform.messages[0].title, QStringLiteral("Brindle"));
}

void TestSettingsFailures::failedWriteIsExplainedOnce()
{
    test::TestFolder folder;
    test::FakePlatform platform;
    const auto reporting = reportSettingsFailuresTo(platform, [](int code) { throw ExitCalled{code}; });
    // A folder where the file should be cannot be replaced: every write fails.
    QVERIFY(QDir(folder.path()).mkdir("Blocked.ini"));
    for (const char* value : {"a", "ab", "abc"})
        WriteINI("combo1", "name", value, "Blocked.ini", "");
    QCOMPARE(platform.messages.size(), 1);
    QVERIFY(platform.messages[0].text.contains(QDir::toNativeSeparators(folder.file("Blocked.ini"))));
    QCOMPARE(platform.messages[0].style, int(MsgBox::OkOnly | MsgBox::Exclamation));

    WriteINI("combo1", "name", "ok", "Settings.ini", "");
    WriteINI("combo1", "name", "again", "Blocked.ini", "");
    QCOMPARE(platform.messages.size(), 2);
}

void TestSettingsFailures::writeSucceedsWhileThisFunctionListens()
{
    test::TestFolder folder;
    test::FakePlatform platform;
    const auto reporting = reportSettingsFailuresTo(platform, [](int code) { throw ExitCalled{code}; });
    WriteINI("combo1", "name", "Tools", "Settings.ini", "");
    QCOMPARE(folder.settings(), QByteArray("[combo1]\r\nname=Tools\r\n"));
    QVERIFY(platform.messages.isEmpty());
}

void TestSettingsFailures::laterFailureReachesOnlyTheCurrentListener()
{
    test::TestFolder folder;
    QVERIFY(QDir(folder.path()).mkdir("Blocked.ini"));
    // Nobody listens now: the earlier function's platform is gone and must not be called.
    WriteINI("combo1", "name", "a", "Blocked.ini", "");
    QCOMPARE(ReadINI("combo1", "name", "Blocked.ini", 64, ""), std::string());

    test::FakePlatform platform;
    {
        const auto reporting = reportSettingsFailuresTo(platform, [](int code) { throw ExitCalled{code}; });
        WriteINI("combo1", "name", "ab", "Blocked.ini", "");
        QCOMPARE(platform.messages.size(), 1);
        QVERIFY(platform.messages[0].text.contains(QDir::toNativeSeparators(folder.file("Blocked.ini"))));
    }
    // Unsubscribed again: a failing read reports to no one and does not end the program.
    QCOMPARE(ReadINI("combo1", "name", "Blocked.ini", 64, ""), std::string());
    WriteINI("combo1", "name", "abc", "Blocked.ini", "");
    QCOMPARE(platform.messages.size(), 1);
}

QTEST_MAIN(TestSettingsFailures)
#include "test_settingsfailures.moc"
