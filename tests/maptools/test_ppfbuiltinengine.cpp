// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in engine's reports in the window: the PPF library reports codes and numbers, and
// every word the user reads comes through the translation, also those about a damaged patch.

#include <QDir>
#include <QTest>
#include <QTranslator>

#include "fakeplatform.h"
#include "patchengine.h"
#include "testfolder.h"

using namespace brindle;

namespace {

// Marks every text of the PPF window's context, as a translation would change it.
class MarkingTranslator : public QTranslator
{
public:
    // Returns the source text in square brackets only for the "brindle::PpfTools" context; for any
    // other context it returns a null string, which Qt takes as no translation, so those texts
    // reach the window unmarked.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        return qstrcmp(context, "brindle::PpfTools") == 0 ? u'[' + QString::fromUtf8(source) + u']'
                                                          : QString();
    }
    // A QTranslator with nothing loaded reports itself empty; this one loads no file yet
    // translates, so it reports itself as holding translations.
    bool isEmpty() const override { return false; }
};

} // namespace

class TestPpfBuiltInEngine : public QObject
{
    Q_OBJECT
private slots:
    void reportsAreTranslated_data();
    void reportsAreTranslated();
};

void TestPpfBuiltInEngine::reportsAreTranslated_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QStringList>("said"); // parts of the report (text and detail), marked
    // The same unpatched map serves the first three rows; only the last row starts from an already
    // patched map.
    const QByteArray original = test::fixture("ppf/original.bin");
    // Fragments are checked one by one because the file names and counts filled in between them
    // differ per run; " patch applied to " has no brackets, so it is not marked text of the
    // PpfTools context.
    QTest::addRow("applied") << original << test::fixture("ppf/undo.ppf")
                             << QStringList{"[The patch was applied successfully.]",
                                            "[Patched: ", "[7 records]", " patch applied to "};
    // Cutting undo.ppf to 1500 bytes breaks its third record: it starts at byte 1106 and needs 519
    // bytes, but only 1500 - 1106 = 394 remain. The nested brackets show the library's detail
    // translated and then wrapped inside the translated outer sentences.
    QTest::addRow("damaged record") << original << test::fixture("ppf/undo.ppf").left(1500)
                                    << QStringList{
                                           "[The patch was not applied. [The patch ",
                                           " was not used: [record 3 (at byte 1106) is cut short: it needs "
                                           "519 bytes, the records end 394 bytes after its start].]]"};
    // Nine bytes of plain text lack the PPF header, so the report is only the translated reason
    // why the file is not a patch.
    QTest::addRow("not a patch") << original << QByteArray("just text")
                                 << QStringList{
                                        "[it is not a PPF patch: it does not begin with PPF10, PPF20 or "
                                        "PPF30]"};
    // modified.bin already holds what undo.ppf writes, so the run ends with the map left unchanged
    // and a marked message saying so.
    QTest::addRow("already patched") << test::fixture("ppf/modified.bin") << test::fixture("ppf/undo.ppf")
                                     << QStringList{
                                            "[Your map was not changed. [The map is already patched: it "
                                            "holds every byte of this patch.]]"};
}

void TestPpfBuiltInEngine::reportsAreTranslated()
{
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, patch);
    QFETCH(QStringList, said);
    // Installed before the engine starts, so every text the engine builds during the run goes
    // through it.
    MarkingTranslator marks;
    QVERIFY(QCoreApplication::installTranslator(&marks));
    test::TestFolder folder;
    folder.writeFile("map.bin", map);
    folder.writeFile("p.ppf", patch);
    test::FakeDialogs dialogs;
    test::FakeServices services;
    // One OK answer, for the single report box the test expects.
    dialogs.messageAnswers << Answer::Ok;
    PpfBuiltInEngine engine(dialogs, services, nullptr);
    PatchRun run;
    run.map = folder.file("map.bin");
    run.patch = folder.file("p.ppf");
    // Where the map as it was is kept while the patch is applied.
    run.safetyCopy = folder.file("safety.map");
    bool ended = false;
    // The first callback ignores whatever it is given; the second only records that the run ended,
    // and its outcome is not checked here.
    std::unique_ptr<Job> job = engine.start(
        run, [] {}, [&](Outcome, const QString&) { ended = true; });
    QVERIFY(job);
    // Spins the event loop until the end callback has run, for at most 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    // Removed before the checks, so nothing built after the run is marked.
    QCoreApplication::removeTranslator(&marks);
    QCOMPARE(dialogs.messages.size(), 1);
    // Text and detail are joined, so each fragment may come from either part of the report.
    const QString shown = dialogs.messages[0].message.text + dialogs.messages[0].message.detail;
    for (const QString& part : said)
        QVERIFY2(shown.contains(part), qPrintable(shown + QStringLiteral(" lacks ") + part));
}

QTEST_MAIN(TestPpfBuiltInEngine)
#include "test_ppfbuiltinengine.moc"
