// Applying and making PPF patches with stand-ins for appf3.exe and mppf3.exe: shell scripts under
// those names in the program's Resources folder that record their arguments and print what the
// real tools print. Real processes, real copies.

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "fakeplatform.h"
#include "ppftools.h"
#include "privatetrash.h"
#include "qtservices.h"
#include "testfolder.h"
#include "workingwindow.h"

using namespace brindle;
using test::FakeDialogs;
using test::TestFolder;

namespace {

// The start of every stand-in: its arguments, one per line, in args.txt beside it.
const QByteArray kRecord = "#!/bin/sh\n"
                           "dir=$(dirname \"$0\")\n"
                           "printf '%s\\n' \"$@\" > \"$dir/args.txt\"\n";

// What the stand-ins do after recording. $2 is the map for apply ("a map patch"), $5 the patch for
// make ("c -u unmodded modded patch").
const QByteArray kApplies = "printf 'Patching ... reading...writing...successful.\\n'\n"
                            "printf 'patched map' > \"$2\"\n";
// With standard input closed the question answers itself.
const QByteArray kDoesNotFit = "printf 'Binblock/Patchvalidation failed. continue ? (y/n): '\n"
                               "if read answer; then printf 'patched map' > \"$2\"; echo successful.; "
                               "else echo 'Aborted...'; fi\n";
const QByteArray kApplyError = "echo \"Error: cannot open file '$3'\"\n";
const QByteArray kSaysNothing = "echo 'PPF-O-MATIC3 ApplyPPF'\n";
// Writes part of the patch into the map, says so, then never ends.
const QByteArray kApplyHangs = "printf 'HALF' | dd of=\"$2\" conv=notrunc 2>/dev/null\n"
                               "touch \"$dir/started\"\n"
                               "exec sleep 600\n";
// Like the tool's Windows build: writes over an existing file without shortening it.
const QByteArray kMakes = "printf 'NEWPATCH' | dd of=\"$5\" conv=notrunc 2>/dev/null\n"
                          "echo 'Done.'\n";
const QByteArray kMakeError = "echo \"Error: cannot open file '$3'\"\n"
                              "printf 'JUNK' | dd of=\"$5\" conv=notrunc 2>/dev/null\n"
                              "echo 'Done.'\n";
const QByteArray kMakeHangs = "printf 'PART' | dd of=\"$5\" conv=notrunc 2>/dev/null\n"
                              "touch \"$dir/started\"\n"
                              "exec sleep 600\n";

struct Fixture
{
    TestFolder folder;
    FakeDialogs dialogs;
    QtServices services{dialogs};
    QWidget window;
    PpfTools tools{dialogs, services, &window, std::chrono::milliseconds(50)};

    Fixture()
    {
        QDir().mkpath(folder.file("Resources"));
        QDir().mkpath(folder.file("my maps"));
        QDir().mkpath(folder.file("my patches"));
        folder.writeFile("my maps/ascension map.map", "original map");
        folder.writeFile("my maps/ascension modded.map", "modded map");
    }
    QString map() const { return folder.file("my maps/ascension map.map"); }
    QString modded() const { return folder.file("my maps/ascension modded.map"); }
    QString patch() const { return folder.file("my patches/sniper fix.ppf"); }

    void tool(const char* name, const QByteArray& body) const
    {
        const QString path = folder.file(QStringLiteral("Resources/") + QLatin1String(name));
        folder.writeFile(QStringLiteral("Resources/") + QLatin1String(name), kRecord + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList arguments() const
    {
        const QByteArray text = folder.readFile("Resources/args.txt");
        return text.isNull() ? QStringList{} : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
    }
    // Waits for the tool to be under way and its working window to show, then presses Cancel.
    void cancelWhenWorking()
    {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.file("Resources/started")), 10000);
        auto* working = window.findChild<WorkingWindow*>(QStringLiteral("frmWorking"));
        QVERIFY(working);
        QTRY_VERIFY_WITH_TIMEOUT(working->isVisible(), 10000);
        auto* cancel = working->findChild<QPushButton*>(QStringLiteral("cmdCancel"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
    QStringList patchFolder() const
    {
        return QDir(folder.file("my patches")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

} // namespace

class TestPpfTools : public QObject
{
    Q_OBJECT
private slots:
    void apply_data();
    void apply();
    void applyStoppedPutsMapBack();
    void make_data();
    void make();
    void makeStoppedPutsPatchBack();
    void makeRefusesToWriteOverAMap();
    void missingTool_data();
    void missingTool();
    void cancelledDialogStopsApply_data();
    void cancelledDialogStopsApply();
};

void TestPpfTools::apply_data()
{
    QTest::addColumn<QByteArray>("behaviour");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QString>("said"); // part of the message
    QTest::addRow("patched") << kApplies << true << "applied successfully";
    QTest::addRow("patch does not fit") << kDoesNotFit << false << "does not fit";
    QTest::addRow("error") << kApplyError << false << "Error: cannot open file";
    QTest::addRow("neither success nor error") << kSaysNothing << false << "did not report success";
}

void TestPpfTools::apply()
{
    QFETCH(QByteArray, behaviour);
    QFETCH(bool, succeeded);
    QFETCH(QString, said);
    Fixture f;
    f.tool("appf3.exe", behaviour);
    f.folder.writeFile("my patches/sniper fix.ppf", "PPF30");
    f.dialogs.dialogAnswers << f.patch() << f.map();
    QSignalSpy finished(&f.tools, &PpfTools::applyFinished);

    f.tools.cmdApplyPPF_Click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    QCOMPARE(f.arguments(), (QStringList{"a", f.map(), f.patch()}));
    QCOMPARE(f.dialogs.messages[0].message.text, QStringLiteral("Please specify your PPF."));
    QCOMPARE(f.dialogs.messages[1].message.text,
             QStringLiteral("Please specify the map you want patched. A backup will be made at this programs "
                            "working directory."));
    // The safety copy holds the map as it was before the tool ran.
    QCOMPARE(f.folder.readFile("Resources/Recently_PPFed_Map.map"), QByteArray("original map"));
    QCOMPARE(f.folder.readFile("my maps/ascension map.map"),
             succeeded ? QByteArray("patched map") : QByteArray("original map"));
    QCOMPARE(f.dialogs.messages.size(), 3);
    const Message& report = f.dialogs.messages[2].message;
    QVERIFY2(report.text.contains(said), qPrintable(report.text));
    QVERIFY(report.icon == (succeeded ? Icon::None : Icon::Exclamation));
    QCOMPARE(finished[0][0].value<Outcome>(), succeeded ? Outcome::Done : Outcome::Failed);
    QVERIFY(!f.tools.isRunning());
}

void TestPpfTools::applyStoppedPutsMapBack()
{
    Fixture f;
    f.tool("appf3.exe", kApplyHangs);
    f.folder.writeFile("my patches/sniper fix.ppf", "PPF30");
    f.dialogs.dialogAnswers << f.patch() << f.map();
    QSignalSpy finished(&f.tools, &PpfTools::applyFinished);

    f.tools.cmdApplyPPF_Click();
    f.cancelWhenWorking();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Cancelled);
    QCOMPARE(f.folder.readFile("my maps/ascension map.map"), QByteArray("original map"));
    QVERIFY(f.dialogs.messages.last().message.text.contains(QStringLiteral("put back")));
}

void TestPpfTools::make_data()
{
    QTest::addColumn<QByteArray>("behaviour");
    QTest::addColumn<QByteArray>("earlier"); // a patch already at the chosen path, or null
    QTest::addColumn<QByteArray>("result");  // the patch file afterwards, null when none
    QTest::addColumn<bool>("succeeded");

    const QByteArray earlier = "EARLIER PATCH, LONGER THAN THE NEW ONE";
    QTest::addRow("new file") << kMakes << QByteArray() << QByteArray("NEWPATCH") << true;
    QTest::addRow("over a longer patch") << kMakes << earlier << QByteArray("NEWPATCH") << true;
    QTest::addRow("error keeps the earlier patch") << kMakeError << earlier << earlier << false;
    QTest::addRow("error leaves no patch") << kMakeError << QByteArray() << QByteArray() << false;
}

void TestPpfTools::make()
{
    QFETCH(QByteArray, behaviour);
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, result);
    QFETCH(bool, succeeded);
    test::PrivateTrash trash;
    Fixture f;
    f.tool("mppf3.exe", behaviour);
    if (!earlier.isNull())
        f.folder.writeFile("my patches/sniper fix.ppf", earlier);
    f.dialogs.dialogAnswers << f.map() << f.modded() << f.patch();
    QSignalSpy finished(&f.tools, &PpfTools::createFinished);

    f.tools.cmdCreatePPF_Click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    QCOMPARE(f.arguments(), (QStringList{"c", "-u", f.map(), f.modded(), f.patch()}));
    QCOMPARE(f.dialogs.messages[0].message.text, QStringLiteral("Please specify your unmodded map."));
    QCOMPARE(f.dialogs.messages[1].message.text, QStringLiteral("Please specify your modded map."));
    QCOMPARE(f.dialogs.messages[2].message.text,
             QStringLiteral("Please specify where you want you PPF to be."));
    QCOMPARE(f.folder.readFile("my patches/sniper fix.ppf"), result);
    // No copy set aside is left behind.
    QCOMPARE(f.patchFolder(), result.isNull() ? QStringList{} : QStringList{"sniper fix.ppf"});
    // A replaced patch is in the trash, not destroyed.
    QCOMPARE(trash.names().size(), succeeded && !earlier.isNull() ? 1 : 0);
    QCOMPARE(finished[0][0].value<Outcome>(), succeeded ? Outcome::Done : Outcome::Failed);
    QCOMPARE(f.dialogs.messages.size(), 4);
    QVERIFY(f.dialogs.messages[3].message.icon == (succeeded ? Icon::None : Icon::Exclamation));
    // The maps are only read.
    QCOMPARE(f.folder.readFile("my maps/ascension map.map"), QByteArray("original map"));
    QCOMPARE(f.folder.readFile("my maps/ascension modded.map"), QByteArray("modded map"));
}

void TestPpfTools::makeStoppedPutsPatchBack()
{
    Fixture f;
    f.tool("mppf3.exe", kMakeHangs);
    f.folder.writeFile("my patches/sniper fix.ppf", "EARLIER PATCH");
    f.dialogs.dialogAnswers << f.map() << f.modded() << f.patch();
    QSignalSpy finished(&f.tools, &PpfTools::createFinished);

    f.tools.cmdCreatePPF_Click();
    f.cancelWhenWorking();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Cancelled);
    QCOMPARE(f.folder.readFile("my patches/sniper fix.ppf"), QByteArray("EARLIER PATCH"));
    QCOMPARE(f.patchFolder(), QStringList{"sniper fix.ppf"});
}

void TestPpfTools::makeRefusesToWriteOverAMap()
{
    Fixture f;
    f.tool("mppf3.exe", kMakes);
    f.dialogs.dialogAnswers << f.map() << f.modded() << f.modded();
    QSignalSpy finished(&f.tools, &PpfTools::createFinished);

    f.tools.cmdCreatePPF_Click();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Failed);
    QVERIFY(f.arguments().isEmpty());
    QCOMPARE(f.folder.readFile("my maps/ascension modded.map"), QByteArray("modded map"));
}

void TestPpfTools::missingTool_data()
{
    QTest::addColumn<bool>("apply");
    QTest::addRow("apply") << true;
    QTest::addRow("make") << false;
}

void TestPpfTools::missingTool()
{
    QFETCH(bool, apply);
    Fixture f;
    // No dialog is scripted: asking for a file would fail the test.
    if (apply)
        f.tools.cmdApplyPPF_Click();
    else
        f.tools.cmdCreatePPF_Click();
    QCOMPARE(f.dialogs.messages.size(), 1);
    const Message& m = f.dialogs.messages[0].message;
    QVERIFY(m.text.contains(apply ? QStringLiteral("appf3.exe") : QStringLiteral("mppf3.exe")));
    QCOMPARE(m.detail, f.folder.file(apply ? "Resources/appf3.exe" : "Resources/mppf3.exe"));
    QVERIFY(!QFile::exists(f.folder.file("Resources/Recently_PPFed_Map.map")));
}

void TestPpfTools::cancelledDialogStopsApply_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::addRow("patch dialog") << 0;
    QTest::addRow("map dialog") << 1;
}

void TestPpfTools::cancelledDialogStopsApply()
{
    QFETCH(int, cancelAt);
    Fixture f;
    f.tool("appf3.exe", kApplies);
    if (cancelAt == 0)
        f.dialogs.dialogAnswers << std::nullopt;
    else
        f.dialogs.dialogAnswers << f.patch() << std::nullopt;
    QSignalSpy finished(&f.tools, &PpfTools::applyFinished);

    f.tools.cmdApplyPPF_Click();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Cancelled);
    QVERIFY(!QFile::exists(f.folder.file("Resources/Recently_PPFed_Map.map")));
    QTest::qWait(100); // a started tool would have recorded its arguments by now
    QVERIFY(f.arguments().isEmpty());
    QVERIFY(!f.tools.isRunning());
}

QTEST_MAIN(TestPpfTools)
#include "test_ppftools.moc"
