// SPDX-License-Identifier: GPL-3.0-or-later
// What the user is told when the settings file cannot be read or written.

#include <QDir>
#include <QTest>

#include "fakeplatform.h"
#include "frmMain.h"
#include "modINI.h"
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
    // Two functions in a row, each with reporters of its own: the first one's handlers must be
    // gone when the second writes.
    void writeSucceedsWhileReporterLives();
    void laterFailureReachesOnlyTheLivingReporter();
    void storeAloneOnlyReports();
};

void TestSettingsFailures::unreadableSettingsEndTheProgram()
{
    test::TestFolder folder;
    test::FakeDialogs dialogs;
    test::FakeServices services;
    SettingsFailureReporter reporter(dialogs, [](int code) { throw ExitCalled{code}; });
    QVERIFY(QDir(folder.path()).mkdir("Settings.ini"));
    dialogs.messageAnswers << Answer::Ok;
    frmMain window(dialogs, services);
    try {
        window.Form_Load();
        QFAIL("the load went on after a failed read");
    } catch (const ExitCalled& e) {
        QCOMPARE(e.code, 1);
    }
    QCOMPARE(dialogs.messages.size(), 1);
    const Message& m = dialogs.messages[0].message;
    QCOMPARE(m.text, QStringLiteral("Error into INI file"));
    QVERIFY(m.buttons == Buttons::Ok && m.icon == Icon::None);
    QCOMPARE(m.title, QStringLiteral("Brindle"));
    // The file and the reason, apart from the text.
    QVERIFY2(m.detail.contains(QDir::toNativeSeparators(folder.file("Settings.ini"))), qPrintable(m.detail));
    QVERIFY2(m.detail.contains("folder"), qPrintable(m.detail));
}

void TestSettingsFailures::failedWriteIsExplainedOnce()
{
    test::TestFolder folder;
    test::FakeDialogs dialogs;
    SettingsFailureReporter reporter(dialogs, [](int code) { throw ExitCalled{code}; });
    // A folder where the file should be cannot be replaced: every write fails.
    QVERIFY(QDir(folder.path()).mkdir("Blocked.ini"));
    dialogs.messageAnswers << Answer::Ok << Answer::Ok; // the first failure, and one after a success
    for (const char* value : {"a", "ab", "abc"})
        WriteINI("combo1", "name", value, "Blocked.ini", "");
    QCOMPARE(dialogs.messages.size(), 1);
    const Message& m = dialogs.messages[0].message;
    QVERIFY(m.text.contains(QDir::toNativeSeparators(folder.file("Blocked.ini"))));
    QVERIFY(m.buttons == Buttons::Ok && m.icon == Icon::Exclamation);

    WriteINI("combo1", "name", "ok", "Settings.ini", "");
    WriteINI("combo1", "name", "again", "Blocked.ini", "");
    QCOMPARE(dialogs.messages.size(), 2);
}

void TestSettingsFailures::writeSucceedsWhileReporterLives()
{
    test::TestFolder folder;
    test::FakeDialogs dialogs;
    SettingsFailureReporter reporter(dialogs, [](int code) { throw ExitCalled{code}; });
    WriteINI("combo1", "name", "fine", "Settings.ini", "");
    QVERIFY(dialogs.messages.isEmpty());
}

void TestSettingsFailures::laterFailureReachesOnlyTheLivingReporter()
{
    test::TestFolder folder;
    QVERIFY(QDir(folder.path()).mkdir("Blocked.ini"));
    {
        test::FakeDialogs gone;
        SettingsFailureReporter old(gone, [](int code) { throw ExitCalled{code}; });
    }
    test::FakeDialogs dialogs;
    dialogs.messageAnswers << Answer::Ok;
    SettingsFailureReporter reporter(dialogs, [](int code) { throw ExitCalled{code}; });
    WriteINI("combo1", "name", "x", "Blocked.ini", "");
    QCOMPARE(dialogs.messages.size(), 1);
}

void TestSettingsFailures::storeAloneOnlyReports()
{
    // With no reporter a failed read yields "" and the program goes on.
    test::TestFolder folder;
    QVERIFY(QDir(folder.path()).mkdir("Settings.ini"));
    QCOMPARE(ReadINI("Entries", "combo1", "Settings.ini", 64, ""), std::string());
    WriteINI("combo1", "name", "x", "Settings.ini", "");
}

QTEST_MAIN(TestSettingsFailures)
#include "test_settingsfailures.moc"
