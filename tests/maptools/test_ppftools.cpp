// SPDX-License-Identifier: GPL-3.0-or-later
// Applying and making PPF patches with stand-ins for appf3.exe and mppf3.exe: shell scripts under
// those names in the program's Resources folder that record their arguments and print what the
// real tools print. Real processes, real copies. Without them, the built-in engine on real maps.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "fakeplatform.h"
#include "ppf.h"
#include "ppfbuilder.h"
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
// Prints an error naming its third argument, the patch, and writes nothing to the map.
const QByteArray kApplyError = "echo \"Error: cannot open file '$3'\"\n";
// Prints only a banner line, neither success nor an error.
const QByteArray kSaysNothing = "echo 'PPF-O-MATIC3 ApplyPPF'\n";
// Write part of the patch into the map before they fail.
const QByteArray kWritesThenErrs = "printf 'HALF' | dd of=\"$2\" conv=notrunc 2>/dev/null\n"
                                   "echo 'Error: disk read failed'\n";
// Writes four bytes over the start of the map without shortening it, then exits with no output at
// all.
const QByteArray kWritesThenSaysNothing = "printf 'HALF' | dd of=\"$2\" conv=notrunc 2>/dev/null\n";
// Writes part of the patch into the map, says so, then never ends.
const QByteArray kApplyHangs = "printf 'HALF' | dd of=\"$2\" conv=notrunc 2>/dev/null\n"
                               "touch \"$dir/started\"\n"
                               "exec sleep 600\n";
// Like the tool's Windows build: writes over an existing file without shortening it.
const QByteArray kMakes = "printf 'NEWPATCH' | dd of=\"$5\" conv=notrunc 2>/dev/null\n"
                          "echo 'Done.'\n";
// Reports an error and afterwards still writes over the patch path and prints Done; the make test
// expects the earlier patch kept, so the error decides the outcome.
const QByteArray kMakeError = "echo \"Error: cannot open file '$3'\"\n"
                              "printf 'JUNK' | dd of=\"$5\" conv=notrunc 2>/dev/null\n"
                              "echo 'Done.'\n";
// Writes part of a patch into the chosen path, marks itself started, then never ends.
const QByteArray kMakeHangs = "printf 'PART' | dd of=\"$5\" conv=notrunc 2>/dev/null\n"
                              "touch \"$dir/started\"\n"
                              "exec sleep 600\n";

// Each test builds its own Fixture, so every run starts from a fresh folder with two small maps
// and no scripts.
struct Fixture
{
    TestFolder folder;
    FakeDialogs dialogs;
    // Members are built in declaration order, so dialogs exists before services and tools receive
    // it.
    QtServices services{dialogs};
    // Parent of the working window that PpfTools shows; tests find that window as a child of this
    // widget by its object name.
    QWidget window;
    // The last argument is a delay; builtInStopLeavesMapWhole passes 0 where its working window
    // should show at once.
    PpfTools tools{dialogs, services, &window, std::chrono::milliseconds(50)};

    Fixture()
    {
        // Scripts written by tool() go under Resources in the test folder, where PpfTools looks
        // for the tools.
        QDir().mkpath(folder.file("Resources"));
        QDir().mkpath(folder.file("my maps"));
        QDir().mkpath(folder.file("my patches"));
        // Short text contents make it easy to compare each map afterwards and see whether it was
        // written.
        folder.writeFile("my maps/ascension map.map", "original map");
        folder.writeFile("my maps/ascension modded.map", "modded map");
    }
    QString map() const { return folder.file("my maps/ascension map.map"); }
    QString modded() const { return folder.file("my maps/ascension modded.map"); }
    QString patch() const { return folder.file("my patches/sniper fix.ppf"); }

    // Writes the recording header followed by the given behaviour under the tool's name in
    // Resources.
    void tool(const char* name, const QByteArray& body) const
    {
        const QString path = folder.file(QStringLiteral("Resources/") + QLatin1String(name));
        folder.writeFile(QStringLiteral("Resources/") + QLatin1String(name), kRecord + body);
        // Owner execute permission is needed for the script to be run as a process.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList arguments() const
    {
        // The script writes args.txt when it runs, so a null read means it never ran and gives an
        // empty list.
        const QByteArray text = folder.readFile("Resources/args.txt");
        return text.isNull() ? QStringList{} : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
    }
    // Waits for the tool to be under way and its working window to show, then presses Cancel.
    void cancelWhenWorking()
    {
        // The hanging scripts create "started" only after their partial write, so Cancel always
        // comes after the map or patch has been touched.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.file("Resources/started")), 10000);
        auto* working = window.findChild<WorkingWindow*>(QStringLiteral("frmWorking"));
        QVERIFY(working);
        QTRY_VERIFY_WITH_TIMEOUT(working->isVisible(), 10000);
        auto* cancel = working->findChild<QPushButton*>(QStringLiteral("cmdCancel"));
        QVERIFY(cancel);
        // Clicks Cancel through the event system, as a user would.
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
    QStringList patchFolder() const
    {
        // Hidden files are listed too, so a copy set aside and left behind would show here.
        return QDir(folder.file("my patches")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Every file beside the maps, hidden ones included: a leftover work file shows here.
    QStringList mapFolder() const
    {
        return QDir(folder.file("my maps")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

QByteArray ppfFixture(const char* name)
{
    return test::fixture(QStringLiteral("ppf/") + QLatin1String(name));
}

// Answers for `count` message boxes with only an OK button.
QList<Answer> told(int count)
{
    // One OK answer for each message box, whether prompt or report.
    return QList<Answer>(count, Answer::Ok);
}

// SHA-1 of a whole file, read through the device in chunks; an empty array when the file cannot be
// opened.
QByteArray hashOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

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
    void makeRefusesOwnFiles_data();
    void makeRefusesOwnFiles();
    void nothingStartsWhileAMapIsCopied();
    void builtInApply_data();
    void builtInApply();
    void builtInMake_data();
    void builtInMake();
    void builtInStopLeavesMapWhole_data();
    void builtInStopLeavesMapWhole();
    void workingWindowCancelOnlyWhileItCanStop();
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
    // Output with neither success nor an error counts as failure.
    QTest::addRow("neither success nor error") << kSaysNothing << false << "did not report success";
    // What the tool wrote before it failed is undone from the safety copy.
    QTest::addRow("writes, then error") << kWritesThenErrs << false << "put back as it was before";
    QTest::addRow("writes, then says nothing")
        << kWritesThenSaysNothing << false << "put back as it was before";
}

void TestPpfTools::apply()
{
    QFETCH(QByteArray, behaviour);
    QFETCH(bool, succeeded);
    QFETCH(QString, said);
    Fixture f;
    f.tool("appf3.exe", behaviour);
    // Only the first bytes of a PPF; the scripts never read the patch.
    f.folder.writeFile("my patches/sniper fix.ppf", "PPF30");
    // File dialogs are answered in the order asked: the patch first, then the map.
    f.dialogs.dialogAnswers << f.patch() << f.map();
    f.dialogs.messageAnswers << told(3); // the prompts and the report
    QSignalSpy finished(&f.tools, &PpfTools::applyFinished);

    // The tool runs as a separate process, so the result comes later and is awaited with a
    // timeout.
    f.tools.cmdApplyPPF_Click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    // The order "a", map, patch matches $2 as the map and $3 as the patch in the scripts.
    QCOMPARE(f.arguments(), (QStringList{"a", f.map(), f.patch()}));
    QCOMPARE(f.dialogs.messages[0].message.text, QStringLiteral("Please specify your PPF."));
    QCOMPARE(f.dialogs.messages[1].message.text,
             QStringLiteral("Please specify the map you want patched. A backup will be made at this programs "
                            "working directory."));
    // The safety copy holds the map as it was before the tool ran.
    QCOMPARE(f.folder.readFile("Resources/Recently_PPFed_Map.map"), QByteArray("original map"));
    // Every failing row ends with the original content, including those whose script wrote HALF
    // over the map first.
    QCOMPARE(f.folder.readFile("my maps/ascension map.map"),
             succeeded ? QByteArray("patched map") : QByteArray("original map"));
    QCOMPARE(f.dialogs.messages.size(), 3);
    const Message& report = f.dialogs.messages[2].message;
    QVERIFY2(report.text.contains(said), qPrintable(report.text));
    // Success shows no icon; any failure shows the exclamation icon.
    QVERIFY(report.icon == (succeeded ? Icon::None : Icon::Exclamation));
    QCOMPARE(finished[0][0].value<Outcome>(), succeeded ? Outcome::Done : Outcome::Failed);
    // Nothing may still be running once applyFinished has been emitted.
    QVERIFY(!f.tools.isRunning());
}

// The script writes HALF into the map and hangs; after Cancel the map must hold its original bytes
// again and the report says so.
void TestPpfTools::applyStoppedPutsMapBack()
{
    Fixture f;
    f.tool("appf3.exe", kApplyHangs);
    f.folder.writeFile("my patches/sniper fix.ppf", "PPF30");
    f.dialogs.dialogAnswers << f.patch() << f.map();
    f.dialogs.messageAnswers << told(3); // the prompts and the report
    QSignalSpy finished(&f.tools, &PpfTools::applyFinished);

    f.tools.cmdApplyPPF_Click();
    f.cancelWhenWorking();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Cancelled);
    QCOMPARE(f.folder.readFile("my maps/ascension map.map"), QByteArray("original map"));
    // The last message is the report that the map was put back.
    QVERIFY(f.dialogs.messages.last().message.text.contains(QStringLiteral("put back")));
}

void TestPpfTools::make_data()
{
    QTest::addColumn<QByteArray>("behaviour");
    QTest::addColumn<QByteArray>("earlier"); // a patch already at the chosen path, or null
    QTest::addColumn<QByteArray>("result");  // the patch file afterwards, null when none
    QTest::addColumn<bool>("succeeded");

    // Longer than NEWPATCH: a write in place without shortening would leave "NEWPATCHPATCH, LONGER
    // THAN THE NEW ONE", so an exact NEWPATCH afterwards shows the earlier file was not written
    // over in place.
    const QByteArray earlier = "EARLIER PATCH, LONGER THAN THE NEW ONE";
    QTest::addRow("new file") << kMakes << QByteArray() << QByteArray("NEWPATCH") << true;
    QTest::addRow("over a longer patch") << kMakes << earlier << QByteArray("NEWPATCH") << true;
    // JUNK is written after the error, yet the earlier patch must come out byte for byte as
    // before.
    QTest::addRow("error keeps the earlier patch") << kMakeError << earlier << earlier << false;
    // With no earlier patch and a failed make, no file may be left at the chosen path.
    QTest::addRow("error leaves no patch") << kMakeError << QByteArray() << QByteArray() << false;
}

void TestPpfTools::make()
{
    QFETCH(QByteArray, behaviour);
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, result);
    QFETCH(bool, succeeded);
    // The trash whose names the test counts afterwards.
    test::PrivateTrash trash;
    Fixture f;
    f.tool("mppf3.exe", behaviour);
    if (!earlier.isNull())
        f.folder.writeFile("my patches/sniper fix.ppf", earlier);
    // Answers in the order asked: unmodded map, modded map, then where the patch goes.
    f.dialogs.dialogAnswers << f.map() << f.modded() << f.patch();
    // Three prompts and one report.
    f.dialogs.messageAnswers << told(4); // the prompts and the report
    QSignalSpy finished(&f.tools, &PpfTools::createFinished);

    f.tools.cmdCreatePPF_Click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    // The order matches the script's use of $5 as the patch.
    QCOMPARE(f.arguments(), (QStringList{"c", "-u", f.map(), f.modded(), f.patch()}));
    QCOMPARE(f.dialogs.messages[0].message.text, QStringLiteral("Please specify your unmodded map."));
    QCOMPARE(f.dialogs.messages[1].message.text, QStringLiteral("Please specify your modded map."));
    QCOMPARE(f.dialogs.messages[2].message.text,
             QStringLiteral("Please specify where you want you PPF to be."));
    // Null when no patch file exists afterwards, matching the null result rows.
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

// The script writes PART into the patch path and hangs; after Cancel the earlier patch must be
// back, with no extra file beside it.
void TestPpfTools::makeStoppedPutsPatchBack()
{
    Fixture f;
    f.tool("mppf3.exe", kMakeHangs);
    f.folder.writeFile("my patches/sniper fix.ppf", "EARLIER PATCH");
    f.dialogs.dialogAnswers << f.map() << f.modded() << f.patch();
    f.dialogs.messageAnswers << told(4); // the prompts and the report
    QSignalSpy finished(&f.tools, &PpfTools::createFinished);

    f.tools.cmdCreatePPF_Click();
    f.cancelWhenWorking();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Cancelled);
    QCOMPARE(f.folder.readFile("my patches/sniper fix.ppf"), QByteArray("EARLIER PATCH"));
    QCOMPARE(f.patchFolder(), QStringList{"sniper fix.ppf"});
}

// The chosen patch path is the modded map itself, which must be refused before any tool runs.
void TestPpfTools::makeRefusesToWriteOverAMap()
{
    Fixture f;
    f.tool("mppf3.exe", kMakes);
    f.dialogs.dialogAnswers << f.map() << f.modded() << f.modded();
    f.dialogs.messageAnswers << told(4); // the prompts and the report
    QSignalSpy finished(&f.tools, &PpfTools::createFinished);

    f.tools.cmdCreatePPF_Click();
    // No wait is needed: the refusal and the signal come within the click itself.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Failed);
    // The script never ran, so no arguments were recorded.
    QVERIFY(f.arguments().isEmpty());
    QCOMPARE(f.folder.readFile("my maps/ascension modded.map"), QByteArray("modded map"));
}

void TestPpfTools::makeRefusesOwnFiles_data()
{
    // Paths relative to the test folder, which holds Resources and so stands as the program folder
    // here.
    QTest::addColumn<QString>("patch"); // below the program folder
    QTest::addColumn<QByteArray>("before");
    QTest::addRow("the settings file") << "Settings.ini" << QByteArray("[Options]\r\nBackupPath=/m.map\r\n");
    QTest::addRow("the editor's backup") << "Settings.bak" << QByteArray("[Options]\r\n");
    QTest::addRow("the map backup") << "Resources/MapBackup.bak" << QByteArray("backup");
    // A null value means no file is written first; the refused make must not create it either.
    QTest::addRow("a new file in Resources") << "Resources/new.ppf" << QByteArray();
}

void TestPpfTools::makeRefusesOwnFiles()
{
    QFETCH(QString, patch);
    QFETCH(QByteArray, before);
    Fixture f;
    f.tool("mppf3.exe", kMakes);
    if (!before.isNull())
        f.folder.writeFile(patch, before);
    f.dialogs.dialogAnswers << f.map() << f.modded() << f.folder.file(patch);
    // Three prompts and the refusal message.
    f.dialogs.messageAnswers << told(4); // the prompts and the refusal
    QSignalSpy finished(&f.tools, &PpfTools::createFinished);

    f.tools.cmdCreatePPF_Click();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Failed);
    // The fourth message is the refusal, naming the program's own files.
    QVERIFY(f.dialogs.messages[3].message.text.contains(QStringLiteral("Brindle's own files")));
    QVERIFY(f.arguments().isEmpty());
    // The file keeps its bytes; for the new-file row both sides are null.
    QCOMPARE(f.folder.readFile(patch), before);
    // The file exists afterwards only if it existed before.
    QCOMPARE(QFileInfo::exists(f.folder.file(patch)), !before.isNull());
}

// A backup or restore being copied may concern the same map: neither button starts a patch.
void TestPpfTools::nothingStartsWhileAMapIsCopied()
{
    Fixture f;
    f.tool("appf3.exe", kApplies);
    // The callback reports that another map is being copied, so both buttons must refuse to start.
    f.tools.setOtherMapWork([] { return true; });
    // One wait message per button and no file dialogs, since the refusal comes before any prompt.
    f.dialogs.messageAnswers << told(2); // told to wait, twice
    QSignalSpy applied(&f.tools, &PpfTools::applyFinished);
    QSignalSpy made(&f.tools, &PpfTools::createFinished);

    f.tools.cmdApplyPPF_Click();
    f.tools.cmdCreatePPF_Click();
    // Both signals come within the clicks; the create outcome is not checked here.
    QCOMPARE(applied.size(), 1);
    QCOMPARE(applied[0][0].value<Outcome>(), Outcome::Failed);
    QCOMPARE(made.size(), 1);
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY(f.dialogs.messages[0].message.text.contains(QStringLiteral("Please wait")));
    QVERIFY(!f.tools.isRunning());
    // No script ran and the map is untouched.
    QVERIFY(f.arguments().isEmpty());
    QCOMPARE(f.folder.readFile("my maps/ascension map.map"), QByteArray("original map"));
}

void TestPpfTools::builtInApply_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QByteArray>("result"); // the map afterwards
    QTest::addColumn<bool>("applied");
    // An int column holding an Outcome value, cast back when compared.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("said"); // part of the report

    const QByteArray original = ppfFixture("original.bin"), modified = ppfFixture("modified.bin");
    const QByteArray undo = ppfFixture("undo.ppf");
    // The undo.ppf fixture holds seven records and turns original.bin into modified.bin.
    QTest::addRow("PPF 3.0 with undo data")
        << original << undo << modified << true << int(Outcome::Done) << "7 records";
    QTest::addRow("the patch's description") << original << ppfFixture("described.ppf") << modified << true
                                             << int(Outcome::Done) << "Ascension sniper fix";
    // The patch's validation data rejects a different map, which stays exactly as it was.
    QTest::addRow("another map refused by validation")
        << ppfFixture("other.bin") << undo << ppfFixture("other.bin") << false << int(Outcome::Failed)
        << "validation failed";
    // Already patched ends as Done, without the exclamation icon, yet the map is not changed.
    QTest::addRow("already patched") << modified << undo << modified << false << int(Outcome::Done)
                                     << "already patched";
    // Cutting three bytes from the end damages the last record, so nothing is applied.
    QTest::addRow("truncated patch") << original << undo.left(undo.size() - 3) << original << false
                                     << int(Outcome::Failed) << "not applied";
}

void TestPpfTools::builtInApply()
{
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, patch);
    QFETCH(QByteArray, result);
    QFETCH(bool, applied);
    QFETCH(int, outcome);
    QFETCH(QString, said);
    // No script is written to Resources, so the built-in engine does the work.
    Fixture f; // no tools in Resources
    f.folder.writeFile("my maps/ascension map.map", map);
    f.folder.writeFile("my patches/sniper fix.ppf", patch);
    // The map's inode before the run tells apart a file written in place from a new one.
    const auto inode = test::inodeOf(f.map());
    f.dialogs.dialogAnswers << f.patch() << f.map();
    f.dialogs.messageAnswers << told(3); // the prompts and the report
    QSignalSpy finished(&f.tools, &PpfTools::applyFinished);

    f.tools.cmdApplyPPF_Click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    // The same questions as with the tool, then the report.
    QCOMPARE(f.dialogs.messages.size(), 3);
    QCOMPARE(f.dialogs.messages[0].message.text, QStringLiteral("Please specify your PPF."));
    QVERIFY(f.dialogs.messages[1].message.text.startsWith(QStringLiteral("Please specify the map")));
    const Message& report = f.dialogs.messages[2].message;
    // The expected fragment may sit in the text or in the detail.
    QVERIFY2((report.text + report.detail).contains(said), qPrintable(report.text + " | " + report.detail));
    QCOMPARE(finished[0][0].value<Outcome>(), Outcome(outcome));
    // Only a Failed outcome shows the exclamation icon.
    QVERIFY(report.icon == (outcome == int(Outcome::Failed) ? Icon::Exclamation : Icon::None));
    if (applied)
        QVERIFY2(report.text.contains(QStringLiteral("applied successfully")), qPrintable(report.text));
    else
        QVERIFY2((report.text + report.detail).contains(QStringLiteral("map was not changed")),
                 qPrintable(report.text + " | " + report.detail));

    QCOMPARE(f.folder.readFile("my maps/ascension map.map"), result);
    // Patched maps are new files; the map as it was is the safety copy. Unpatched ones are untouched.
    if (applied) {
        // The safety copy has the old inode, so the map as it was was moved there and the patched
        // map is a new file.
        QCOMPARE(f.folder.readFile("Resources/Recently_PPFed_Map.map"), map);
        QCOMPARE(test::inodeOf(f.folder.file("Resources/Recently_PPFed_Map.map")), inode);
    } else {
        // An unpatched map keeps its inode, and no safety copy is made.
        QCOMPARE(test::inodeOf(f.map()), inode);
        QVERIFY(!QFile::exists(f.folder.file("Resources/Recently_PPFed_Map.map")));
    }
    // Only the two maps remain beside each other: no work file is left behind.
    QCOMPARE(f.mapFolder(), (QStringList{"ascension map.map", "ascension modded.map"}));
    QVERIFY(!f.tools.isRunning());
}

void TestPpfTools::builtInMake_data()
{
    QTest::addColumn<QByteArray>("unmodded");
    QTest::addColumn<QByteArray>("modded");
    QTest::addColumn<QByteArray>("earlier"); // a patch already at the chosen path, or null
    QTest::addColumn<bool>("made");
    QTest::addColumn<QString>("said"); // part of the report

    const QByteArray original = ppfFixture("original.bin"), modified = ppfFixture("modified.bin");
    const QByteArray earlier = "EARLIER PATCH";
    // For the two new-patch rows the report only needs to mention records.
    QTest::addRow("new patch") << original << modified << QByteArray() << true << "records";
    QTest::addRow("over an earlier patch") << original << modified << earlier << true << "records";
    // Four extra bytes at the end of the modded map are reported as added.
    QTest::addRow("longer modded map") << original << modified + "more" << earlier << true << "4 bytes added";
    // A modded map cut to 4096 bytes, shorter than the original, is refused.
    QTest::addRow("shorter modded map") << original << modified.left(4096) << earlier << false << "shorter";
    // Two identical maps give no patch.
    QTest::addRow("the same maps") << original << original << QByteArray() << false << "same";
}

void TestPpfTools::builtInMake()
{
    QFETCH(QByteArray, unmodded);
    QFETCH(QByteArray, modded);
    QFETCH(QByteArray, earlier);
    QFETCH(bool, made);
    QFETCH(QString, said);
    test::PrivateTrash trash;
    Fixture f; // no tools in Resources
    f.folder.writeFile("my maps/ascension map.map", unmodded);
    f.folder.writeFile("my maps/ascension modded.map", modded);
    if (!earlier.isNull())
        f.folder.writeFile("my patches/sniper fix.ppf", earlier);
    f.dialogs.dialogAnswers << f.map() << f.modded() << f.patch();
    f.dialogs.messageAnswers << told(4); // the prompts and the report
    QSignalSpy finished(&f.tools, &PpfTools::createFinished);

    f.tools.cmdCreatePPF_Click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    QCOMPARE(f.dialogs.messages.size(), 4);
    QCOMPARE(f.dialogs.messages[2].message.text,
             QStringLiteral("Please specify where you want you PPF to be."));
    const Message& report = f.dialogs.messages[3].message;
    QVERIFY2((report.text + report.detail).contains(said), qPrintable(report.text + " | " + report.detail));
    QCOMPARE(finished[0][0].value<Outcome>(), made ? Outcome::Done : Outcome::Failed);
    QVERIFY(report.icon == (made ? Icon::None : Icon::Exclamation));
    // The maps are only read.
    QCOMPARE(f.folder.readFile("my maps/ascension map.map"), unmodded);
    QCOMPARE(f.folder.readFile("my maps/ascension modded.map"), modded);

    if (made) {
        // What `c -u` makes, and the engine applies it to give the modded map.
        const ppf::Report info = ppf::info(f.patch().toStdString());
        // ppf::info must read the new patch and find both undo and validation data in it.
        QVERIFY2(info.ok(), ppf::codeName(info.code));
        QVERIFY(info.patch.hasUndo && info.patch.hasValidation);
        // The new patch applied by the library to a copy of the unmodded map must give the modded
        // bytes exactly.
        f.folder.writeFile("my maps/copy.map", unmodded);
        const ppf::Report applied =
            ppf::apply(f.folder.file("my maps/copy.map").toStdString(), f.patch().toStdString());
        QVERIFY2(applied.ok(), ppf::codeName(applied.code));
        QCOMPARE(f.folder.readFile("my maps/copy.map"), modded);
        QCOMPARE(f.patchFolder(), QStringList{"sniper fix.ppf"});
        // A replaced patch is in the trash, not destroyed.
        const QStringList trashed = trash.names();
        // One trashed file only when an earlier patch was replaced, and it holds the earlier
        // bytes.
        QCOMPARE(trashed.size(), earlier.isNull() ? 0 : 1);
        if (!earlier.isNull()) {
            QFile file(trash.file(trashed[0]));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), earlier);
        }
    } else {
        // The earlier patch as it was, and nothing left aside.
        QCOMPARE(f.folder.readFile("my patches/sniper fix.ppf"), earlier);
        QCOMPARE(f.patchFolder(), earlier.isNull() ? QStringList{} : QStringList{"sniper fix.ppf"});
        QVERIFY(trash.names().isEmpty());
    }
}

void TestPpfTools::builtInStopLeavesMapWhole_data()
{
    QTest::addColumn<bool>("closing"); // the program closes instead of Cancel being clicked
    QTest::addRow("Cancel") << false;
    QTest::addRow("the program closes") << true;
}

void TestPpfTools::builtInStopLeavesMapWhole()
{
    QFETCH(bool, closing);
    // A fresh fixture and no scripts, so the built-in engine applies the patch.
    Fixture f;
    // A map of 256 MB, mostly a hole, with bytes of its own at both ends, and a patch at its end.
    constexpr qint64 kSize = qint64(256) << 20;
    {
        QFile map(f.map());
        QVERIFY(map.open(QIODevice::ReadWrite | QIODevice::Truncate));
        // resize extends the file without writing its middle; the writes then give distinct bytes
        // to the first and the last 4096.
        QVERIFY(map.resize(kSize));
        QVERIFY(map.write(test::noise(4096, 1)) == 4096);
        QVERIFY(map.seek(kSize - 4096) && map.write(test::noise(4096, 2)) == 4096);
    }
    // A single record of 16 bytes of 0xAB at kSize - 16, so the patch lands in the last 16 bytes
    // of the 256 MB map.
    f.folder.writeFile("my patches/sniper fix.ppf",
                       test::ppf3({{quint64(kSize - 16), QByteArray(16, '\xAB'), {}}}, false));
    // Hash and inode taken before the run must match after the stop: same bytes and same file.
    const QByteArray before = hashOf(f.map());
    const auto inode = test::inodeOf(f.map());
    f.dialogs.dialogAnswers << f.patch() << f.map();
    // Closing the program leaves only the two prompts, with no report.
    f.dialogs.messageAnswers << told(closing ? 2 : 3); // the prompts and the report

    // The working window at once, stopped as soon as its bar shows the work under way.
    auto tools = std::make_unique<PpfTools>(f.dialogs, f.services, &f.window, std::chrono::milliseconds(0));
    QSignalSpy finished(tools.get(), &PpfTools::applyFinished);
    bool stopped = false;
    tools->cmdApplyPPF_Click();
    auto* working = f.window.findChild<WorkingWindow*>(QStringLiteral("frmWorking"));
    QVERIFY(working);
    auto* bar = working->findChild<QProgressBar*>(QStringLiteral("prgWorking"));
    QVERIFY(bar);
    // Acts only once, on the first positive progress while the window is visible; "stopped"
    // ignores any later value changes.
    connect(bar, &QProgressBar::valueChanged, working, [&](int value) {
        if (stopped || value <= 0 || !working->isVisible())
            return;
        stopped = true;
        QVERIFY(tools->isRunning());
        // The reset is queued, so PpfTools is not destroyed from inside a signal its own working
        // window is emitting.
        if (closing)
            QMetaObject::invokeMethod(
                &f.window, [&] { tools.reset(); }, Qt::QueuedConnection);
        else
            QTest::mouseClick(working->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
    });

    if (closing) {
        // Waits until the queued reset has destroyed the tools.
        QTRY_VERIFY_WITH_TIMEOUT(!tools, 20000);
        QCOMPARE(f.dialogs.messages.size(), 2); // no report from a handler that is gone
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Cancelled);
        QCOMPARE(f.dialogs.messages.last().message.text,
                 QStringLiteral("Patching was stopped. Your map was not changed."));
    }
    QVERIFY(stopped);
    // Size, inode and hash together show the map was neither rewritten nor replaced.
    QCOMPARE(QFileInfo(f.map()).size(), kSize);
    QCOMPARE(test::inodeOf(f.map()), inode);
    QCOMPARE(hashOf(f.map()), before);
    QCOMPARE(f.mapFolder(), (QStringList{"ascension map.map", "ascension modded.map"}));
    // A stopped run leaves no safety copy.
    QVERIFY(!QFile::exists(f.folder.file("Resources/Recently_PPFed_Map.map")));
}

void TestPpfTools::workingWindowCancelOnlyWhileItCanStop()
{
    QWidget window;
    WorkingWindow working(QStringLiteral("Applying"), &window);
    QSignalSpy cancelled(&working, &WorkingWindow::cancelled);
    // A zero delay lets the window show at once.
    working.start(std::chrono::milliseconds(0));
    QTRY_VERIFY(working.isVisible());
    auto* cancel = working.findChild<QPushButton*>(QStringLiteral("cmdCancel"));
    QVERIFY(cancel);

    // At full progress Cancel is disabled, and Escape neither emits cancelled nor closes the
    // window.
    working.setProgress(1000, 1000);
    QVERIFY(!cancel->isEnabled());
    QTest::keyClick(&working, Qt::Key_Escape);
    QCOMPARE(cancelled.size(), 0);
    QVERIFY(working.isVisible());

    // Below full progress Cancel is enabled; one click emits cancelled exactly once and hides the
    // window.
    working.setProgress(500, 1000);
    QVERIFY(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(!working.isVisible());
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
    // std::nullopt answers a file dialog as if it were cancelled: the patch dialog in row 0, the
    // map dialog in row 1.
    if (cancelAt == 0)
        f.dialogs.dialogAnswers << std::nullopt;
    else
        f.dialogs.dialogAnswers << f.patch() << std::nullopt;
    // Row 0 sees one prompt before the patch dialog; row 1 sees two, the second before the map
    // dialog.
    f.dialogs.messageAnswers << told(cancelAt + 1); // the prompts up to the cancelled dialog
    QSignalSpy finished(&f.tools, &PpfTools::applyFinished);

    f.tools.cmdApplyPPF_Click();
    // The cancel is handled within the click, so the signal has already been emitted.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].value<Outcome>(), Outcome::Cancelled);
    // No safety copy is made when no map was chosen.
    QVERIFY(!QFile::exists(f.folder.file("Resources/Recently_PPFed_Map.map")));
    QTest::qWait(100); // a started tool would have recorded its arguments by now
    QVERIFY(f.arguments().isEmpty());
    QVERIFY(!f.tools.isRunning());
}

QTEST_MAIN(TestPpfTools)
#include "test_ppftools.moc"
