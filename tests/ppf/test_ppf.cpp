// SPDX-License-Identifier: GPL-3.0-or-later
// The PPF library on real files: the patches the PPF 3.0 tools made, patches made by the
// library itself, hand-built and damaged patches, cancels, failures and the safety copy.

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "ppf.h"
#include "ppfbuilder.h"
#include "testfolder.h"
#include "unprivileged.h"

using namespace brindle;
using namespace brindle::test;
using ppf::Status;

// Lets ppf::Status be held in a QVariant, which QTest needs for any type it carries in data or
// compares through its meta-type system.
Q_DECLARE_METATYPE(brindle::ppf::Status)

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

// The ppf functions take std::string paths, so each name is joined to the test folder and
// converted here.
std::string pathIn(const TestFolder& folder, const QString& name)
{
    return folder.file(name).toStdString();
}

// Every entry of the folder, hidden ones included: a leftover work file shows here.
QStringList sorted(QStringList names)
{
    // Sorts the copy taken by value, so expected lists can be written in any order and still
    // compared with a sorted listing.
    names.sort();
    return names;
}

QStringList entries(const QString& folder)
{
    // NoDotAndDotDot keeps "." and ".." out, so an empty folder gives an empty list; QDir::Name
    // orders the result so it can be compared with fixed lists.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray ppfFixture(const char* name)
{
    // Prepends the "ppf/" prefix to the fixture name.
    return fixture(QStringLiteral("ppf/") + QLatin1String(name));
}

// Takes the bytes by value and returns the changed copy, so calls nest: flip(flip(x, a, n), b, m)
// changes two ranges of one copy. from + count must stay within the size.
QByteArray flip(QByteArray bytes, qsizetype from, qsizetype count)
{
    // XOR with the nonzero 0x5A changes every byte in the range (0x00 becomes 0x5A), so each
    // flipped byte surely differs. Flipping a byte twice gives it back, which the round-trip rows
    // use.
    for (qsizetype i = from; i < from + count; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return bytes;
}

// Gives the text shown by COMPARE_STATUS when a status does not match.
const char* statusName(Status s)
{
    switch (s) {
    case Status::Done:
        return "Done";
    case Status::NothingToDo:
        return "NothingToDo";
    case Status::Refused:
        return "Refused";
    case Status::Cancelled:
        return "Cancelled";
    case Status::Failed:
        return "Failed";
    }
    // Reached only for a value outside the five named cases, since each case returns.
    return "?";
}

// Compares statuses with the report's code shown on a mismatch.
#define COMPARE_STATUS(report, expected)                                                                     \
    do {                                                                                                     \
        const auto& rep_ = (report);                                                                         \
        if (rep_.status != (expected))                                                                       \
            QFAIL(qPrintable(QStringLiteral("status %1, expected %2: %3")                                    \
                                 .arg(statusName(rep_.status), statusName(expected),                         \
                                      QString::fromLatin1(ppf::codeName(rep_.code)))));                      \
    } while (false)

} // namespace

// Each test writes its files into a fresh TestFolder, runs the ppf library on them and then checks
// contents, inode numbers and the folder's entries. This shows both the result and that no work
// file or stray copy was left behind.
class TestPpf : public QObject
{
    Q_OBJECT

private slots:
    // Each slot ending in _data fills a table of rows that QTest feeds, one row at a time, to the
    // slot of the same name without the suffix.
    void toolPatchesGiveModified_data();
    void toolPatchesGiveModified();
    void undoOfToolPatch();
    void validationRefusesOtherMap_data();
    void validationRefusesOtherMap();
    void alreadyPatched_data();
    void alreadyPatched();
    void info_data();
    void info();
    void makeMatchesTools_data();
    void makeMatchesTools();
    void roundTrip_data();
    void roundTrip();
    void makeRefuses();
    void makeKeepsEarlierPatch();
    void handBuiltPatches_data();
    void handBuiltPatches();
    void damagedPatchesRefused_data();
    void damagedPatchesRefused();
    void cancelLeavesMapWhole_data();
    void cancelLeavesMapWhole();
    void safetyCopyBesideMap();
    void safetyCopyOnAnotherFileSystem();
    void failureAtTheEndLeavesMap();
    void linkedMapPatchesItsTarget();
    void longNamesArePatchedAndMade();
    void mapThatMayNotBeChangedIsRefused_data();
    void mapThatMayNotBeChangedIsRefused();
};

// The four patches from the PPF 3.0 tools, each made from original.bin and modified.bin with other
// switches; every one must turn the first into the second.
void TestPpf::toolPatchesGiveModified_data()
{
    QTest::addColumn<QString>("patch");
    for (const char* name : {"plain.ppf", "undo.ppf", "novalidation.ppf", "described.ppf"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestPpf::toolPatchesGiveModified()
{
    QFETCH(QString, patch);
    TestFolder folder;
    folder.writeFile("map.bin", ppfFixture("original.bin"));
    folder.writeFile(patch, fixture("ppf/" + patch));
    // Records every progress call as (done, total) and returns true, so the apply goes on to the
    // end.
    QList<QPair<quint64, quint64>> calls;
    ppf::ApplyOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        calls.append({done, total});
        return true;
    };
    auto r = ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, patch), options);
    COMPARE_STATUS(r, Status::Done);
    // All four tool patches hold seven records, so the count must be 7 whatever the patch's flags.
    QCOMPARE(r.records, 7u);
    QCOMPARE(folder.readFile("map.bin"), ppfFixture("modified.bin"));
    // No safety copy was asked for, so only the two files written above may remain; a leftover
    // work file would show here.
    QCOMPARE(entries(folder.path()), sorted({"map.bin", patch}));
    // Progress only goes forward, against one total, and ends there.
    QVERIFY(!calls.isEmpty());
    // Starts at 1 so that each call can be compared with the one before it and with the first
    // call's total.
    for (qsizetype i = 1; i < calls.size(); ++i) {
        QVERIFY(calls[i].first >= calls[i - 1].first);
        QCOMPARE(calls[i].second, calls[0].second);
    }
    // The last call must report the whole total as done.
    QCOMPARE(calls.last().first, calls.last().second);
}

void TestPpf::undoOfToolPatch()
{
    TestFolder folder;
    folder.writeFile("map.bin", ppfFixture("modified.bin"));
    folder.writeFile("undo.ppf", ppfFixture("undo.ppf"));
    folder.writeFile("plain.ppf", ppfFixture("plain.ppf"));

    // A patch without undo data cannot be undone.
    auto refused = ppf::undo(pathIn(folder, "map.bin"), pathIn(folder, "plain.ppf"));
    // plain.ppf carries no old bytes, so undo must refuse with NoUndoData and leave the modified
    // map as it was.
    COMPARE_STATUS(refused, Status::Refused);
    QVERIFY2(refused.code == ppf::Code::NoUndoData, ppf::codeName(refused.code));
    QCOMPARE(folder.readFile("map.bin"), ppfFixture("modified.bin"));

    // undo.ppf holds each record's old bytes, so undo writes them back and the map becomes
    // original.bin again.
    auto r = ppf::undo(pathIn(folder, "map.bin"), pathIn(folder, "undo.ppf"));
    COMPARE_STATUS(r, Status::Done);
    QCOMPARE(r.records, 7u);
    QCOMPARE(folder.readFile("map.bin"), ppfFixture("original.bin"));

    // Undone already: nothing to do, the file is not rewritten.
    const auto inode = inodeOf(folder.file("map.bin"));
    COMPARE_STATUS(ppf::undo(pathIn(folder, "map.bin"), pathIn(folder, "undo.ppf")), Status::NothingToDo);
    // The same inode shows the map was neither rewritten nor replaced by a new file.
    QCOMPARE(inodeOf(folder.file("map.bin")), inode);
}

void TestPpf::validationRefusesOtherMap_data()
{
    QTest::addColumn<QString>("patch");
    for (const char* name : {"plain.ppf", "undo.ppf", "described.ppf"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestPpf::validationRefusesOtherMap()
{
    QFETCH(QString, patch);
    TestFolder folder;
    folder.writeFile("other.bin", ppfFixture("other.bin"));
    folder.writeFile(patch, fixture("ppf/" + patch));
    // Taken before the apply, so the check below shows the file was neither rewritten nor
    // replaced.
    const auto inode = inodeOf(folder.file("other.bin"));
    auto r = ppf::apply(pathIn(folder, "other.bin"), pathIn(folder, patch));
    COMPARE_STATUS(r, Status::Refused);
    QVERIFY2(r.code == ppf::Code::ValidationFailed, ppf::codeName(r.code));
    QCOMPARE(folder.readFile("other.bin"), ppfFixture("other.bin"));
    QCOMPARE(inodeOf(folder.file("other.bin")), inode);
    // A refusal leaves no work file beside the map.
    QCOMPARE(entries(folder.path()), sorted({"other.bin", patch}));
}

// Unlike the validation rows, novalidation.ppf is included: the tests expect AlreadyApplied even
// for a patch without a validation block.
void TestPpf::alreadyPatched_data()
{
    QTest::addColumn<QString>("patch");
    for (const char* name : {"plain.ppf", "undo.ppf", "novalidation.ppf", "described.ppf"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestPpf::alreadyPatched()
{
    QFETCH(QString, patch);
    TestFolder folder;
    folder.writeFile("map.bin", ppfFixture("modified.bin"));
    folder.writeFile(patch, fixture("ppf/" + patch));
    // The map already equals modified.bin, so the apply must report AlreadyApplied and keep the
    // same file in place.
    const auto inode = inodeOf(folder.file("map.bin"));
    auto r = ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, patch));
    COMPARE_STATUS(r, Status::NothingToDo);
    QVERIFY2(r.code == ppf::Code::AlreadyApplied, ppf::codeName(r.code));
    QCOMPARE(inodeOf(folder.file("map.bin")), inode);
    QCOMPARE(folder.readFile("map.bin"), ppfFixture("modified.bin"));
}

void TestPpf::info_data()
{
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("diz"); // null: none
    QTest::addColumn<bool>("undo");
    QTest::addColumn<bool>("validation");
    QTest::addColumn<quint64>("records");

    // Among the tool patches only described.ppf has a description and FILE_ID.DIZ, made with undo
    // data like undo.ppf.
    QTest::newRow("described.ppf") << ppfFixture("described.ppf") << 3 << "Ascension sniper fix"
                                   << ppfFixture("file_id.diz") << true << true << quint64(7);
    QTest::newRow("plain.ppf") << ppfFixture("plain.ppf") << 3 << "" << QByteArray() << false << true
                               << quint64(7);
    QTest::newRow("novalidation.ppf")
        << ppfFixture("novalidation.ppf") << 3 << "" << QByteArray() << false << false << quint64(7);
    // Two hand-built records, reused for the PPF 1.0, 2.0 and 3.0 rows; the old bytes stay empty
    // because no row here has undo data.
    const QList<PatchRecord> two = {{5, "ab", {}}, {9, "c", {}}};
    // PPF 1.0 has neither a validation block nor undo data, so both flags are expected false.
    QTest::newRow("PPF 1.0") << ppf1(two, "one") << 1 << "one" << QByteArray() << false << false
                             << quint64(2);
    // A PPF 2.0 patch always carries a validation block, so validation is true; ppf2 writes the
    // FILE_ID.DIZ length in 4 bytes.
    QTest::newRow("PPF 2.0 with FILE_ID.DIZ")
        << ppf2(100, QByteArray(1024, '\0'), two, "two\r\nlines", "two") << 2 << "two"
        << QByteArray("two\r\nlines") << false << true << quint64(2);
    // kMaxFileIdDiz random bytes, the longest text info returns whole; the row name gives the
    // limit as 3072.
    const QByteArray longest = noise(ppf::kMaxFileIdDiz, 7);
    // ppf3 with no block writes the block flag as 0, hence validation false; the FILE_ID.DIZ
    // length of PPF 3.0 takes 2 bytes.
    QTest::newRow("FILE_ID.DIZ of 3072 bytes") << ppf3(two, false) + dizArea(longest, 2) << 3
                                               << "PPF 3.0 test" << longest << false << false << quint64(2);
    // Four bytes past the limit: the patch is still accepted, and info returns only the first
    // kMaxFileIdDiz bytes, equal to longest.
    QTest::newRow("FILE_ID.DIZ longer than 3072 bytes: the first 3072 are shown")
        << ppf3(two, false) + dizArea(longest + "tail", 2) << 3 << "PPF 3.0 test" << longest << false << false
        << quint64(2);
    // QByteArray("") is empty but not null, so this row expects a FILE_ID.DIZ that is present and
    // empty rather than absent.
    QTest::newRow("empty FILE_ID.DIZ") << ppf3(two, false) + dizArea("", 2) << 3 << "PPF 3.0 test"
                                       << QByteArray("") << false << false << quint64(2);
}

void TestPpf::info()
{
    QFETCH(QByteArray, patch);
    QFETCH(int, version);
    QFETCH(QString, description);
    QFETCH(QByteArray, diz);
    QFETCH(bool, undo);
    QFETCH(bool, validation);
    QFETCH(quint64, records);
    TestFolder folder;
    folder.writeFile("p.ppf", patch);
    auto r = ppf::info(pathIn(folder, "p.ppf"));
    COMPARE_STATUS(r, Status::Done);
    QCOMPARE(static_cast<int>(r.patch.version), version);
    QCOMPARE(QString::fromStdString(r.patch.description), description);
    // A null expected text means the patch has none, so fileIdDiz must be unset; any other value,
    // even an empty one, must be present.
    QCOMPARE(r.patch.fileIdDiz.has_value(), !diz.isNull());
    if (r.patch.fileIdDiz)
        QCOMPARE(QByteArray::fromStdString(*r.patch.fileIdDiz), diz);
    QCOMPARE(r.patch.hasUndo, undo);
    QCOMPARE(r.patch.hasValidation, validation);
    QCOMPARE(r.patch.records, records);
}

// Each row name is the tool's command line; the options set below must reproduce that tool's patch
// byte for byte.
void TestPpf::makeMatchesTools_data()
{
    QTest::addColumn<bool>("undo");
    QTest::addColumn<bool>("validation");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("withDiz");
    QTest::addColumn<QString>("toolPatch");
    QTest::newRow("c") << false << true << "" << false << "plain.ppf";
    QTest::newRow("c -u") << true << true << "" << false << "undo.ppf";
    QTest::newRow("c -x") << false << false << "" << false << "novalidation.ppf";
    QTest::newRow("c -u -d -f") << true << true << "Ascension sniper fix" << true << "described.ppf";
}

void TestPpf::makeMatchesTools()
{
    QFETCH(bool, undo);
    QFETCH(bool, validation);
    QFETCH(QString, description);
    QFETCH(bool, withDiz);
    QFETCH(QString, toolPatch);
    TestFolder folder;
    folder.writeFile("original.bin", ppfFixture("original.bin"));
    folder.writeFile("modified.bin", ppfFixture("modified.bin"));
    // An older, longer patch in the way is replaced as a whole, not overwritten from its start.
    folder.writeFile("new.ppf", QByteArray(10000, 'x'));
    ppf::MakeOptions options;
    options.undoData = undo;
    options.validation = validation;
    options.description = description.toStdString();
    // The FILE_ID.DIZ text is the same fixture the tool was given.
    if (withDiz)
        options.fileIdDiz = ppfFixture("file_id.diz").toStdString();
    auto r = ppf::make(pathIn(folder, "original.bin"), pathIn(folder, "modified.bin"),
                       pathIn(folder, "new.ppf"), options);
    COMPARE_STATUS(r, Status::Done);
    QCOMPARE(r.records, 7u);
    // An exact match also shows that none of the 10000 'x' bytes survive past the end of the
    // shorter new patch.
    QCOMPARE(folder.readFile("new.ppf"), fixture("ppf/" + toolPatch));
    // keepOldAs is not set, so the replaced patch is not kept and no work file remains.
    QCOMPARE(entries(folder.path()), QStringList({"modified.bin", "new.ppf", "original.bin"}));
}

void TestPpf::roundTrip_data()
{
    QTest::addColumn<QByteArray>("unmodded");
    QTest::addColumn<QByteArray>("modded");

    // 5000 bytes stay below 0x9320, where the image type 0 block is taken in these tests, so make
    // must handle a file with no full block. Changes: byte 0, bytes 100 to 102 and the last byte,
    // 4999.
    const QByteArray small = noise(5000, 1);
    QTest::newRow("file smaller than the validation block's offset")
        << small << flip(flip(flip(small, 0, 1), 100, 3), 4999, 1);
    const QByteArray mid = noise(40000, 2);
    QTest::newRow("change in the last byte only") << mid << flip(mid, 39999, 1);
    QTest::newRow("change in the first byte only") << mid << flip(mid, 0, 1);
    const QByteArray big = noise(70000, 3);
    // A record's length takes one byte, so at most 255: the 600-byte run needs at least three
    // records (255 + 255 + 90), 256 needs two, and 511 needs three (255 + 255 + 1).
    QTest::newRow("runs longer than 255 bytes")
        << big << flip(flip(flip(flip(big, 0x4000, 600), 0x5000, 255), 0x6000, 256), 0x7000, 511);
    // Bytes 0x932A to 0x933D lie inside the 1024-byte block at 0x9320, so apply can only validate
    // map.bin if the block in the patch comes from the unmodded file.
    QTest::newRow("changes inside the validation area") << big << flip(big, 0x9320 + 10, 20);
    QTest::newRow("whole file changed") << mid << flip(mid, 0, mid.size());
    QByteArray alternate = mid;
    // Flips bytes 0, 2, 4 up to 2998: 1500 one-byte changes, each followed by an unchanged byte.
    for (qsizetype i = 0; i < 3000; i += 2)
        alternate = flip(alternate, i, 1);
    QTest::newRow("every other byte") << mid << alternate;
    const QByteArray large = noise(kMiB + kMiB / 2, 4);
    // The 600-byte run spans from 300 bytes before the 1 MiB mark to 300 after it; the second flip
    // turns byte kMiB - 1 back, so two runs meet at the mark, split by one unchanged byte.
    QTest::newRow("runs across the 1 MiB read steps")
        << large << flip(flip(large, kMiB - 300, 600), kMiB - 1, 1) + QByteArray();
    // The zeros past the old end must be carried in records too: a record starting after them
    // would begin past the map's end, which apply refuses.
    QTest::newRow("modded longer, with zeros past the old end")
        << mid << flip(mid, 10, 5) + QByteArray(300, '\0') + noise(400, 5);
    QTest::newRow("modded longer by one byte") << mid << mid + "x";
    // With an empty unmodded file every byte is new, and the undo below leaves 600 zero bytes.
    QTest::newRow("unmodded empty") << QByteArray() << noise(600, 6);
}

void TestPpf::roundTrip()
{
    QFETCH(QByteArray, unmodded);
    QFETCH(QByteArray, modded);
    TestFolder folder;
    folder.writeFile("unmodded.bin", unmodded);
    folder.writeFile("modded.bin", modded);
    // map.bin starts as a copy of the unmodded file and is the one patched, so the inputs of make
    // are never touched.
    folder.writeFile("map.bin", unmodded);
    auto made =
        ppf::make(pathIn(folder, "unmodded.bin"), pathIn(folder, "modded.bin"), pathIn(folder, "p.ppf"));
    COMPARE_STATUS(made, Status::Done);
    auto shown = ppf::info(pathIn(folder, "p.ppf"));
    COMPARE_STATUS(shown, Status::Done);
    // info must count the same records that make wrote.
    QCOMPARE(shown.patch.records, made.records);

    auto applied = ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, "p.ppf"));
    COMPARE_STATUS(applied, Status::Done);
    QCOMPARE(applied.records, made.records);
    QCOMPARE(folder.readFile("map.bin"), modded);
    // A second apply on the patched map has nothing to do.
    COMPARE_STATUS(ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, "p.ppf")), Status::NothingToDo);

    auto undone = ppf::undo(pathIn(folder, "map.bin"), pathIn(folder, "p.ppf"));
    COMPARE_STATUS(undone, Status::Done);
    // PPF 3.0 has no field for the old size: an undo cannot shorten the file again, and
    // puts zeros where the patch added bytes.
    QByteArray expected = unmodded + QByteArray(modded.size() - unmodded.size(), '\0');
    // For example "modded longer by one byte" expects the 40000 unmodded bytes plus one zero; rows
    // of equal size add nothing.
    QCOMPARE(folder.readFile("map.bin"), expected);
    // make, apply and undo leave no work file behind.
    QCOMPARE(entries(folder.path()), QStringList({"map.bin", "modded.bin", "p.ppf", "unmodded.bin"}));
}

void TestPpf::makeRefuses()
{
    TestFolder folder;
    const QByteArray data = noise(3000, 8);
    folder.writeFile("long.bin", data);
    // short.bin is the first 2999 bytes of long.bin, same.bin a full copy.
    folder.writeFile("short.bin", data.left(2999));
    folder.writeFile("same.bin", data);

    auto shorter =
        ppf::make(pathIn(folder, "long.bin"), pathIn(folder, "short.bin"), pathIn(folder, "p.ppf"));
    COMPARE_STATUS(shorter, Status::Refused);
    QVERIFY2(shorter.code == ppf::Code::ModdedShorter, ppf::codeName(shorter.code));
    // found and expected carry the two sizes: 2999 modded bytes against 3000 unmodded.
    QCOMPARE(shorter.found, 2999u);
    QCOMPARE(shorter.expected, 3000u);

    auto same = ppf::make(pathIn(folder, "long.bin"), pathIn(folder, "same.bin"), pathIn(folder, "p.ppf"));
    // Identical files give no records, so nothing is made.
    COMPARE_STATUS(same, Status::NothingToDo);

    ppf::MakeOptions options;
    // 51 characters, one more than the 50-byte description field.
    options.description = std::string(51, 'd');
    COMPARE_STATUS(
        ppf::make(pathIn(folder, "short.bin"), pathIn(folder, "long.bin"), pathIn(folder, "p.ppf"), options),
        Status::Refused);
    options.description.clear();
    // One byte over kMaxFileIdDiz.
    options.fileIdDiz = std::string(ppf::kMaxFileIdDiz + 1, 'z');
    COMPARE_STATUS(
        ppf::make(pathIn(folder, "short.bin"), pathIn(folder, "long.bin"), pathIn(folder, "p.ppf"), options),
        Status::Refused);

    // Writing the patch over one of its inputs would destroy it.
    auto overInput =
        ppf::make(pathIn(folder, "short.bin"), pathIn(folder, "long.bin"), pathIn(folder, "short.bin"));
    COMPARE_STATUS(overInput, Status::Refused);
    // The refusal must leave the input with its 2999 bytes.
    QCOMPARE(folder.readFile("short.bin"), data.left(2999));

    // A missing input is a failure, not a refusal.
    COMPARE_STATUS(
        ppf::make(pathIn(folder, "missing.bin"), pathIn(folder, "long.bin"), pathIn(folder, "p.ppf")),
        Status::Failed);
    // None of the calls above left p.ppf or a work file.
    QCOMPARE(entries(folder.path()), QStringList({"long.bin", "same.bin", "short.bin"}));
}

void TestPpf::makeKeepsEarlierPatch()
{
    TestFolder folder;
    const QByteArray data = noise(5000, 9);
    folder.writeFile("unmodded.bin", data);
    folder.writeFile("modded.bin", flip(data, 4990, 10));
    folder.writeFile("p.ppf", "EARLIER PATCH");
    ppf::MakeOptions options;
    // keepOldAs names where an existing p.ppf is moved when a new patch replaces it.
    options.keepOldAs = pathIn(folder, "p.ppf.old");

    // Nothing made: the earlier patch stays where it is, and no second name appears.
    auto same = ppf::make(pathIn(folder, "unmodded.bin"), pathIn(folder, "unmodded.bin"),
                          pathIn(folder, "p.ppf"), options);
    COMPARE_STATUS(same, Status::NothingToDo);
    QCOMPARE(entries(folder.path()), QStringList({"modded.bin", "p.ppf", "unmodded.bin"}));

    // Taken before make, so the kept file can be shown to be the same file moved, not a copy.
    const auto earlierInode = inodeOf(folder.file("p.ppf"));
    auto made = ppf::make(pathIn(folder, "unmodded.bin"), pathIn(folder, "modded.bin"),
                          pathIn(folder, "p.ppf"), options);
    COMPARE_STATUS(made, Status::Done);
    QCOMPARE(folder.readFile("p.ppf.old"), QByteArray("EARLIER PATCH"));
    QCOMPARE(inodeOf(folder.file("p.ppf.old")), earlierInode); // kept, not copied
    // The new patch is checked by applying it to a fresh copy of the unmodded data.
    folder.writeFile("map.bin", data);
    COMPARE_STATUS(ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, "p.ppf")), Status::Done);
    QCOMPARE(folder.readFile("map.bin"), flip(data, 4990, 10));

    // With no earlier file there is nothing to keep.
    options.keepOldAs = pathIn(folder, "q.ppf.old");
    COMPARE_STATUS(ppf::make(pathIn(folder, "unmodded.bin"), pathIn(folder, "modded.bin"),
                             pathIn(folder, "q.ppf"), options),
                   Status::Done);
    QVERIFY(!QFile::exists(folder.file("q.ppf.old")));
    // Same inputs and options give the same bytes, so q.ppf equals p.ppf.
    QCOMPARE(folder.readFile("q.ppf"), folder.readFile("p.ppf"));
}

void TestPpf::handBuiltPatches_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QByteArray>("expected");

    // 0x9320 + 2048 bytes, so the whole 1024-byte block at 0x9320 lies inside the map; the record
    // at 0x9400 is 0xE0 bytes into that block, so validation must see the map before any record is
    // written.
    const QByteArray map = noise(0x9320 + 2048, 9);
    QByteArray expected = map;
    expected.replace(5, 3, "abc");
    expected.replace(0x9400, 2, "zz");
    // Each record also keeps the map's old bytes, which only ppf3 with undo writes out.
    const QList<PatchRecord> records = {{5, "abc", map.mid(5, 3)}, {0x9400, "zz", map.mid(0x9400, 2)}};
    QTest::newRow("PPF 1.0") << map << ppf1(records) << expected;
    QTest::newRow("PPF 2.0") << map << ppf2(quint32(map.size()), blockOf(map, 0x9320), records) << expected;
    QTest::newRow("PPF 2.0 with FILE_ID.DIZ")
        << map << ppf2(quint32(map.size()), blockOf(map, 0x9320), records, "text") << expected;
    QTest::newRow("PPF 3.0 with undo data and FILE_ID.DIZ")
        << map << ppf3(records, true, blockOf(map, 0x9320)) + dizArea("hello", 2) << expected;
    QTest::newRow("PPF 3.0, image type 1: block at 0x80A0")
        << map << ppf3(records, false, blockOf(map, 0x80A0), 1) << expected;
    // The map has only 100 bytes, so blockOf gives those followed by 924 zeros, and the patch must
    // still apply.
    QTest::newRow("PPF 3.0 validated on a map shorter than the block")
        << map.left(100) << ppf3({{5, "abc", {}}}, false, blockOf(map.left(100), 0x9320))
        << QByteArray(map.left(100)).replace(5, 3, "abc");
    // On a 50-byte map "xyz" at 48 ends at 51, the new end, and "uvw" starts there: a record may
    // begin at the end that an earlier record made.
    QTest::newRow("records that grow the map, one after the other")
        << map.left(50) << ppf3({{48, "xyz", {}}, {51, "uvw", {}}}, false) << map.left(48) + "xyzuvw";
    // "abc" at 5, then "Q" at 6, gives "aQc".
    QTest::newRow("overlapping records: the later one wins")
        << map << ppf3({{5, "abc", {}}, {6, "Q", {}}}, false) << QByteArray(map).replace(5, 3, "aQc");
    // The empty record changes nothing; only the "Q" at 6 lands.
    QTest::newRow("record of length zero")
        << map << ppf3({{5, "", {}}, {6, "Q", {}}}, false) << QByteArray(map).replace(6, 1, "Q");
    // Two bytes at size - 2 end on the last byte and do not grow the map.
    QTest::newRow("record ending at the map's last byte")
        << map << ppf1({{quint64(map.size() - 2), "!!", {}}}) << map.left(map.size() - 2) + "!!";
}

void TestPpf::handBuiltPatches()
{
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, patch);
    QFETCH(QByteArray, expected);
    TestFolder folder;
    folder.writeFile("map.bin", map);
    folder.writeFile("p.ppf", patch);
    auto r = ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, "p.ppf"));
    COMPARE_STATUS(r, Status::Done);
    QCOMPARE(folder.readFile("map.bin"), expected);
}

void TestPpf::damagedPatchesRefused_data()
{
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<int>("code"); // the report's ppf::Code

    const QByteArray original = ppfFixture("original.bin");
    const QByteArray undo = ppfFixture("undo.ppf");
    // undo.ppf: header 0-59, validation block 60-1083, then records of 8 + 1 + n + n bytes:
    // 1 byte at 1084, 1 byte at 1095, 255 bytes at 1106.
    const struct
    {
        const char* field;
        // Bytes kept from the start. The header holds magic 0-4, encoding byte 5, description
        // 6-55, image type 56, block flag 57, undo flag 58. The first record has its offset at
        // 1084-1091, length at 1092, data at 1093 and old byte at 1094; the third has data at
        // 1115-1369 and old bytes at 1370-1624, holding 1200 and 1500.
        qsizetype size;
        ppf::Code code;
    } cuts[] = {
        {"inside the magic", 3, ppf::Code::NotAPatch},
        {"after the magic", 5, ppf::Code::HeaderCutShort},
        {"inside the description", 30, ppf::Code::HeaderCutShort},
        {"inside the flags", 57, ppf::Code::HeaderCutShort},
        {"before the validation block", 60, ppf::Code::BlockCutShort},
        {"inside the validation block", 700, ppf::Code::BlockCutShort},
        {"inside a record's offset", 1088, ppf::Code::RecordCutShort},
        {"before a record's length", 1092, ppf::Code::RecordCutShort},
        {"before a record's data", 1093, ppf::Code::RecordCutShort},
        {"before a record's undo data", 1094, ppf::Code::RecordCutShort},
        {"inside a 255-byte record's data", 1200, ppf::Code::RecordCutShort},
        {"inside a 255-byte record's undo data", 1500, ppf::Code::RecordCutShort},
        {"inside the last record's undo data", undo.size() - 1, ppf::Code::RecordCutShort},
    };
    // Each cut patch is tried on original.bin, the map it would otherwise fit.
    for (const auto& c : cuts)
        QTest::addRow("PPF 3.0 cut %s", c.field) << undo.left(c.size) << original << int(c.code);

    const QByteArray described = ppfFixture("described.ppf");
    const struct
    {
        const char* field;
        // Bytes removed from the end. described.ppf ends with "@BEGIN_FILE_ID.DIZ", the text,
        // "@END_FILE_ID.DIZ" and a 2-byte length, so 1 and 2 damage or remove the length, and 10
        // reaches 8 bytes into the end marker. The largest cut leaves part of the begin marker,
        // which is then read as a cut record.
        qsizetype cut;
        ppf::Code code;
    } dizCuts[] = {
        {"inside the FILE_ID.DIZ length", 1, ppf::Code::DizLengthWidth},
        {"before the FILE_ID.DIZ length", 2, ppf::Code::DizLengthWidth},
        {"inside the end marker", 10, ppf::Code::DizUnclosed},
        {"inside the text", 40, ppf::Code::DizUnclosed},
        {"inside the begin marker", 61, ppf::Code::RecordCutShort},
    };
    for (const auto& c : dizCuts)
        QTest::addRow("PPF 3.0 cut %s", c.field)
            << described.left(described.size() - c.cut) << original << int(c.code);

    // The original's 1024 bytes at 0x9320, so these PPF 2.0 and image type 0 patches validate
    // against original.bin.
    const QByteArray block = blockOf(original, 0x9320);
    const QList<PatchRecord> one = {{0x100, "abcd", {}}};
    const QByteArray two = ppf2(quint32(original.size()), block, one);
    // PPF 2.0: magic and encoding 0-5, description 6-55, input size 56-59 (cut at 58), block
    // 60-1083 (cut at 600), then the record's 4-byte offset from 1084 (cut at 1086).
    QTest::newRow("PPF 2.0 cut inside its input size")
        << two.left(58) << original << int(ppf::Code::HeaderCutShort);
    QTest::newRow("PPF 2.0 cut inside the validation block")
        << two.left(600) << original << int(ppf::Code::BlockCutShort);
    QTest::newRow("PPF 2.0 cut inside a record's offset")
        << two.left(1086) << original << int(ppf::Code::RecordCutShort);
    QTest::newRow("PPF 2.0 cut inside a record's data")
        << two.left(two.size() - 1) << original << int(ppf::Code::RecordCutShort);
    const QByteArray oneZero = ppf1(one);
    // PPF 1.0 has no block: the description ends at 55 and the first record's offset takes 56-59,
    // so 40 and 58 cut those.
    QTest::newRow("PPF 1.0 cut inside the description")
        << oneZero.left(40) << original << int(ppf::Code::HeaderCutShort);
    QTest::newRow("PPF 1.0 cut inside a record's offset")
        << oneZero.left(58) << original << int(ppf::Code::RecordCutShort);

    // An offset equal to the map's size would append; one more leaves a one-byte gap.
    QTest::newRow("record one byte past the end") << ppf3({{quint64(original.size() + 1), "x", {}}}, false)
                                                  << original << int(ppf::Code::RecordPastEnd);
    QTest::newRow("record far past the end")
        << ppf3({{0xFFFFFFFFFFFFFFF0ull, "x", {}}}, false) << original << int(ppf::Code::RecordPastEnd);
    // "ab" at the old end grows the map to size + 2, so the next record at size + 3 leaves a
    // one-byte gap.
    QTest::newRow("gap after a record that grows the map")
        << ppf3({{quint64(original.size()), "ab", {}}, {quint64(original.size() + 3), "c", {}}}, false)
        << original << int(ppf::Code::RecordPastEnd);
    QTest::newRow("PPF 1.0 record past the end")
        << ppf1({{0x7FFFFFFF, "x", {}}}) << original << int(ppf::Code::RecordPastEnd);
    // The first two records fit, yet the third makes the whole patch refused, and the map must
    // show neither of the others.
    QTest::newRow("good records, then one past the end")
        << ppf3({{0, "a", {}}, {10, "b", {}}, {quint64(original.size() + 10), "c", {}}}, false) << original
        << int(ppf::Code::RecordPastEnd);

    QByteArray magic = undo;
    // Byte 3 of the magic is the version digit.
    magic[3] = '4';
    QTest::newRow("wrong magic: PPF40") << magic << original << int(ppf::Code::NotAPatch);
    magic = undo;
    magic[2] = 'G';
    QTest::newRow("wrong magic: PPG30") << magic << original << int(ppf::Code::NotAPatch);
    QTest::newRow("not a patch at all")
        << QByteArray("just some text\n") << original << int(ppf::Code::NotAPatch);
    // An empty patch counts as not a patch, not as a cut header.
    QTest::newRow("empty file") << QByteArray() << original << int(ppf::Code::NotAPatch);
    QByteArray encoding = undo;
    // ppf3 writes the encoding byte as 2 and ppf2 as 1.
    encoding[5] = 1;
    QTest::newRow("encoding byte of another version")
        << encoding << original << int(ppf::Code::EncodingMismatch);
    QByteArray flags = undo;
    // Byte 58 holds the undo flag.
    flags[58] = 2;
    QTest::newRow("undo flag neither 0 nor 1") << flags << original << int(ppf::Code::FlagsDamaged);
    QByteArray image = undo;
    // Byte 56 holds the image type; undo.ppf has a block, so the type matters.
    image[56] = 7;
    QTest::newRow("unknown image type with a validation block")
        << image << original << int(ppf::Code::UnknownImageType);

    QByteArray length = described;
    // The rows name 0x1D too small and 0x1F too large, one on each side of the low byte stored in
    // described.ppf's 2-byte length.
    length[length.size() - 2] = char(0x1D);
    QTest::newRow("FILE_ID.DIZ length too small") << length << original << int(ppf::Code::DizLengthMismatch);
    length[length.size() - 2] = char(0x1F);
    QTest::newRow("FILE_ID.DIZ length too large") << length << original << int(ppf::Code::DizLengthMismatch);
    // Both bytes 0xFF give a length of 65535, more than the patch holds.
    length[length.size() - 2] = char(0xFF);
    length[length.size() - 1] = char(0xFF);
    QTest::newRow("FILE_ID.DIZ length beyond the patch")
        << length << original << int(ppf::Code::DizLengthMismatch);
    // PPF 3.0 takes a 2-byte length and PPF 2.0 a 4-byte one; the other width is refused on
    // either.
    QTest::newRow("PPF 3.0 with a 4-byte FILE_ID.DIZ length")
        << undo + dizArea("text", 4) << original << int(ppf::Code::DizLengthWidth);
    QTest::newRow("PPF 2.0 with a 2-byte FILE_ID.DIZ length")
        << two + dizArea("text", 2) << original << int(ppf::Code::DizLengthWidth);
    // The input size is one more than original.bin's.
    QTest::newRow("PPF 2.0 made for another size")
        << ppf2(quint32(original.size() + 1), block, one) << original << int(ppf::Code::SizeMismatch);
    QTest::newRow("PPF 2.0 validation block of another file")
        << ppf2(quint32(original.size()), blockOf(ppfFixture("other.bin"), 0x9320), one) << original
        << int(ppf::Code::ValidationFailed);
    // The block was taken at 0x9320, but image type 1 reads the map at 0x80A0, as a hand-built row
    // shows, so they differ.
    QTest::newRow("PPF 3.0 validation block for image type 1 that does not match")
        << ppf3(one, false, block, 1) << original << int(ppf::Code::ValidationFailed);
}

void TestPpf::damagedPatchesRefused()
{
    QFETCH(QByteArray, patch);
    QFETCH(QByteArray, map);
    QFETCH(int, code);
    TestFolder folder;
    folder.writeFile("map.bin", map);
    folder.writeFile("p.ppf", patch);
    const auto inode = inodeOf(folder.file("map.bin"));
    // Both directions must refuse; the code is compared only for apply, while undo is checked for
    // its status and that nothing changed.
    for (bool undoing : {false, true}) {
        auto r = undoing ? ppf::undo(pathIn(folder, "map.bin"), pathIn(folder, "p.ppf"))
                         : ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, "p.ppf"));
        COMPARE_STATUS(r, Status::Refused);
        if (!undoing)
            QCOMPARE(ppf::codeName(r.code), ppf::codeName(ppf::Code(code)));
        QCOMPARE(folder.readFile("map.bin"), map);
        QCOMPARE(inodeOf(folder.file("map.bin")), inode);
        // No safety copy, work file or partial output remains after either refusal.
        QCOMPARE(entries(folder.path()), QStringList({"map.bin", "p.ppf"}));
    }
}

void TestPpf::cancelLeavesMapWhole_data()
{
    QTest::addColumn<double>("at");       // share of the total after which the cancel comes
    QTest::addColumn<bool>("outOfOrder"); // records not in order: copy first, then write them
    // 0.0 cancels at the first progress call whose done is below the total.
    QTest::newRow("at the start") << 0.0 << false;
    QTest::newRow("while checking the records") << 0.1 << false;
    QTest::newRow("while copying, before the changed part") << 0.3 << false;
    QTest::newRow("while copying, after the changed part") << 0.8 << false;
    QTest::newRow("records out of order, while copying") << 0.5 << true;
    QTest::newRow("records out of order, while writing them") << 0.9 << true;
}

void TestPpf::cancelLeavesMapWhole()
{
    QFETCH(double, at);
    QFETCH(bool, outOfOrder);
    TestFolder folder;
    // 4 MiB of noise; modded differs in the whole second MiB and in 100 bytes at 3 MiB.
    const QByteArray map = noise(4 * kMiB, 10);
    folder.writeFile("map.bin", map);
    const QByteArray modded = flip(flip(map, kMiB, kMiB), 3 * kMiB, 100);
    folder.writeFile("modded.bin", modded);
    if (outOfOrder) {
        QList<PatchRecord> records;
        // 250-byte records from 2 MiB - 250 down to the last one at or above 1 MiB, in falling
        // offset order, each with its old bytes.
        for (qsizetype pos = 2 * kMiB - 250; pos >= kMiB; pos -= 250)
            records.append({quint64(pos), modded.mid(pos, 250), map.mid(pos, 250)});
        folder.writeFile("p.ppf", ppf3(records, true));
    } else {
        // Otherwise make writes the patch, with its records in file order.
        COMPARE_STATUS(
            ppf::make(pathIn(folder, "map.bin"), pathIn(folder, "modded.bin"), pathIn(folder, "p.ppf")),
            Status::Done);
    }
    // The safety copy path lies in Resources, so a cancel must leave it empty.
    QDir(folder.path()).mkdir("Resources");
    const auto inode = inodeOf(folder.file("map.bin"));

    std::uint64_t cancelledAt = 0;
    ppf::ApplyOptions options;
    options.safetyCopy = pathIn(folder, "Resources/safety.map");
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        // Cancels once done reaches at × total, and only while done < total, so the call that
        // reports completion is never refused. With at 0.3 and a 4 MiB total it cancels at the
        // first call with done of at least 1258291.
        if (done >= static_cast<std::uint64_t>(at * double(total)) && done < total) {
            cancelledAt = done;
            return false;
        }
        return true;
    };
    auto r = ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, "p.ppf"), options);
    COMPARE_STATUS(r, Status::Cancelled);
    // Holds only if the total is at least 0.9 × 4 MiB and the cancel came no earlier than asked;
    // at 0.5 the bound is 1887436 bytes.
    QVERIFY(cancelledAt >= static_cast<std::uint64_t>(at * 0.9 * double(4 * kMiB)));
    QCOMPARE(inodeOf(folder.file("map.bin")), inode);
    QVERIFY(folder.readFile("map.bin") == map);
    // A cancel leaves no work file beside the map.
    QCOMPARE(entries(folder.path()), QStringList({"Resources", "map.bin", "modded.bin", "p.ppf"}));
    QCOMPARE(entries(folder.file("Resources")), QStringList());
}

void TestPpf::safetyCopyBesideMap()
{
    TestFolder folder;
    folder.writeFile("map.bin", ppfFixture("original.bin"));
    folder.writeFile("undo.ppf", ppfFixture("undo.ppf"));
    QDir(folder.path()).mkdir("Resources");
    // An older file at the safety copy path, which the apply must replace.
    folder.writeFile("Resources/Recently_PPFed_Map.map", "an older safety copy");
    // 0640 differs from the usual file mode, so the check below shows the patched map takes the
    // map's permissions.
    QVERIFY(::chmod(folder.file("map.bin").toLocal8Bit().constData(), 0640) == 0);
    const auto inode = inodeOf(folder.file("map.bin"));

    ppf::ApplyOptions options;
    options.safetyCopy = pathIn(folder, "Resources/Recently_PPFed_Map.map");
    auto r = ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, "undo.ppf"), options);
    COMPARE_STATUS(r, Status::Done);
    QCOMPARE(folder.readFile("map.bin"), ppfFixture("modified.bin"));
    QCOMPARE(folder.readFile("Resources/Recently_PPFed_Map.map"), ppfFixture("original.bin"));
    // The map's old file itself became the safety copy: nothing was copied for it.
    QCOMPARE(inodeOf(folder.file("Resources/Recently_PPFed_Map.map")), inode);
    // The map's name now points to a new file.
    QVERIFY(inodeOf(folder.file("map.bin")) != inode);
    struct stat st
    {
    };
    QCOMPARE(::stat(folder.file("map.bin").toLocal8Bit().constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, 0640u); // the patched map keeps the map's permissions
    QCOMPARE(entries(folder.path()), QStringList({"Resources", "map.bin", "undo.ppf"}));
    // Only the new safety copy remains; the older one is gone.
    QCOMPARE(entries(folder.file("Resources")), QStringList({"Recently_PPFed_Map.map"}));

    // The safety copy cannot be the map itself.
    options.safetyCopy = pathIn(folder, "map.bin");
    // Refused, and the map stays as patched.
    COMPARE_STATUS(ppf::undo(pathIn(folder, "map.bin"), pathIn(folder, "undo.ppf"), options),
                   Status::Refused);
    QCOMPARE(folder.readFile("map.bin"), ppfFixture("modified.bin"));
}

void TestPpf::safetyCopyOnAnotherFileSystem()
{
    TestFolder folder;
    struct stat a
    {
    }, b{};
    // Skips unless /dev/shm exists on a device other than the folder's; on the same device this
    // would repeat safetyCopyBesideMap.
    if (::stat("/dev/shm", &b) != 0 || ::stat(folder.stdPath().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        QSKIP("needs /dev/shm on another file system than the temporary folder");
    // On another file system a rename cannot move the old map there, so only the copy's contents
    // are compared, not its inode.
    QTemporaryDir other(QStringLiteral("/dev/shm/brindle-ppf-XXXXXX"));
    QVERIFY(other.isValid());
    folder.writeFile("map.bin", ppfFixture("original.bin"));
    folder.writeFile("plain.ppf", ppfFixture("plain.ppf"));
    ppf::ApplyOptions options;
    options.safetyCopy = other.filePath("safety.map").toStdString();
    auto r = ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, "plain.ppf"), options);
    COMPARE_STATUS(r, Status::Done);
    QCOMPARE(folder.readFile("map.bin"), ppfFixture("modified.bin"));
    QFile safety(other.filePath("safety.map"));
    QVERIFY(safety.open(QIODevice::ReadOnly));
    QCOMPARE(safety.readAll(), ppfFixture("original.bin"));
    // Nothing but the safety copy is left there.
    QCOMPARE(entries(other.path()), QStringList({"safety.map"}));
}

void TestPpf::failureAtTheEndLeavesMap()
{
    TestFolder folder;
    folder.writeFile("map.bin", ppfFixture("original.bin"));
    folder.writeFile("plain.ppf", ppfFixture("plain.ppf"));
    // A folder takes the safety copy's name; the second path's parent folder does not exist.
    QDir(folder.path()).mkpath("Resources/taken.map"); // a folder where the safety copy should go
    const auto inode = inodeOf(folder.file("map.bin"));
    // Each safety path is refused by the file system; the map must keep its bytes and inode, and
    // no work file may remain.
    for (const char* safety : {"Resources/taken.map", "missing folder/safety.map"}) {
        ppf::ApplyOptions options;
        options.safetyCopy = pathIn(folder, safety);
        auto r = ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, "plain.ppf"), options);
        COMPARE_STATUS(r, Status::Failed);
        QCOMPARE(folder.readFile("map.bin"), ppfFixture("original.bin"));
        QCOMPARE(inodeOf(folder.file("map.bin")), inode);
        QCOMPARE(entries(folder.path()), QStringList({"Resources", "map.bin", "plain.ppf"}));
        QCOMPARE(entries(folder.file("Resources")), QStringList({"taken.map"}));
    }
    // A missing map or patch is a failure, not a refusal.
    COMPARE_STATUS(ppf::apply(pathIn(folder, "no such map.bin"), pathIn(folder, "plain.ppf")),
                   Status::Failed);
    COMPARE_STATUS(ppf::apply(pathIn(folder, "map.bin"), pathIn(folder, "no such patch.ppf")),
                   Status::Failed);
}

void TestPpf::linkedMapPatchesItsTarget()
{
    TestFolder folder;
    QDir(folder.path()).mkdir("maps");
    folder.writeFile("maps/real.map", ppfFixture("original.bin"));
    folder.writeFile("plain.ppf", ppfFixture("plain.ppf"));
    // Makes link.map a symbolic link to maps/real.map.
    QVERIFY(QFile::link(folder.file("maps/real.map"), folder.file("link.map")));
    auto r = ppf::apply(pathIn(folder, "link.map"), pathIn(folder, "plain.ppf"));
    COMPARE_STATUS(r, Status::Done);
    // The link stays a link, not replaced by a regular file; the patched data lands in its target.
    QVERIFY(QFileInfo(folder.file("link.map")).isSymLink());
    QCOMPARE(folder.readFile("maps/real.map"), ppfFixture("modified.bin"));
    // No work file is left beside the target.
    QCOMPARE(entries(folder.file("maps")), QStringList({"real.map"}));
}

void TestPpf::longNamesArePatchedAndMade()
{
    // 250 bytes: the longest names leave no room to build a work file's name from them.
    const QString map = QString(246, u'm') + ".map", patch = QString(246, u'p') + ".ppf",
                  safety = QString(243, u's') + ".backup";
    // 246 + ".map" and 246 + ".ppf" are 250 bytes each, as is 243 + ".backup".
    TestFolder folder;
    folder.writeFile(map, ppfFixture("original.bin"));
    folder.writeFile("modified.bin", ppfFixture("modified.bin"));
    auto made = ppf::make(pathIn(folder, map), pathIn(folder, "modified.bin"), pathIn(folder, patch));
    COMPARE_STATUS(made, Status::Done);
    // Default MakeOptions give the same bytes as the tools' patch with undo data, undo.ppf.
    QCOMPARE(folder.readFile(patch), ppfFixture("undo.ppf"));
    ppf::ApplyOptions options;
    options.safetyCopy = pathIn(folder, safety);
    COMPARE_STATUS(ppf::apply(pathIn(folder, map), pathIn(folder, patch), options), Status::Done);
    QCOMPARE(folder.readFile(map), ppfFixture("modified.bin"));
    QCOMPARE(folder.readFile(safety), ppfFixture("original.bin"));
    // Both sides go through QStringList::sort, so the check does not rest on QDir's own name
    // order.
    QCOMPARE(sorted(entries(folder.path())), sorted({map, patch, safety, "modified.bin"}));
}

void TestPpf::mapThatMayNotBeChangedIsRefused_data()
{
    QTest::addColumn<bool>("readOnly");     // the map is 0444, else 0644
    QTest::addColumn<bool>("othersFolder"); // applied by user nobody, in a folder anyone may write
    QTest::addRow("read-only map") << true << false;
    QTest::addRow("another user's map in a folder the user may write") << false << true;
}

void TestPpf::mapThatMayNotBeChangedIsRefused()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, othersFolder);
    // Owning a map that user nobody then patches needs root.
    if (othersFolder && ::geteuid() != 0)
        QSKIP("needs root, to own the map that user nobody then patches");
    TestFolder folder;
    folder.writeFile("map.bin", ppfFixture("original.bin"));
    folder.writeFile("plain.ppf", ppfFixture("plain.ppf"));
    const QByteArray map = QFile::encodeName(folder.file("map.bin"));
    // 0444 leaves no write bit; 0644 lets only the owner write.
    QVERIFY(::chmod(map.constData(), readOnly ? 0444 : 0644) == 0);
    if (othersFolder)
        QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0777) == 0);
    const auto inode = inodeOf(folder.file("map.bin"));
    const std::string mapPath = pathIn(folder, "map.bin"), patchPath = pathIn(folder, "plain.ppf");

    // Reports 0 or 1 instead of failing through QCOMPARE, so the same check can run directly or
    // through runUnprivileged, whose result is compared.
    auto refused = [&] {
        const ppf::Report r = ppf::apply(mapPath, patchPath);
        // Besides the code, the report must name the map in file and give a reason.
        return r.status == Status::Refused && r.code == ppf::Code::MapNotChangeable && r.file == mapPath &&
                       !r.reason.empty()
                   ? 0
                   : 1;
    };
    QCOMPARE(othersFolder ? runUnprivileged(refused) : refused(), 0);
    QCOMPARE(folder.readFile("map.bin"), ppfFixture("original.bin"));
    QCOMPARE(inodeOf(folder.file("map.bin")), inode);
    struct stat st;
    QVERIFY(::stat(map.constData(), &st) == 0);
    // The owner is still the test's user, so the map was not swapped for a file owned by nobody.
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(entries(folder.path()), QStringList({"map.bin", "plain.ppf"}));
}

// Runs the tests without a GUI application object; the moc include supplies the code Q_OBJECT
// needs for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPpf)
#include "test_ppf.moc"
