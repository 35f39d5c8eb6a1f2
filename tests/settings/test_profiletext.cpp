// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces under the store: entry counts, text decoding and name matching.

#include <QTest>

#include <array>

#include "profiletext.h"
#include "settingskeys.h"
#include "textcase.h"

using namespace brindle;

// Qt test class whose slots QTest runs in order without a QApplication; each *_data slot fills a
// table of named rows, and the slot of the same name without the suffix runs once per row, reading
// its columns through QFETCH.
class TestProfileText : public QObject
{
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void decoding_data();
    void decoding();
    void namesMatchWithoutCase_data();
    void namesMatchWithoutCase();
    void damagedUtf16IsLeftAsBytes();
    void namesListsFirstOccurrences();
    void editedFileEqualsFreshParse_data();
    void editedFileEqualsFreshParse();
    void readsInAnyOrderFindTheSameKeys();
};

// clang-format off
void TestProfileText::counts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addRow("zero") << "0" << 0;
    QTest::addRow("three digits") << "999" << 999;
    QTest::addRow("leading zeros") << "007" << 7;
    QTest::addRow("plus sign") << "+5" << 5;
    QTest::addRow("negative") << "-3" << -3;
    QTest::addRow("lowest") << "-32768" << -32768;
    QTest::addRow("highest") << "32767" << 32767;
    // One past 32767 gives 0, the same as text that is no number, so counts stay within
    // -32768..32767 and never wrap.
    QTest::addRow("one past highest") << "32768" << 0;
    QTest::addRow("empty") << "" << 0;
    // Only a whole-text number counts; a valid leading part such as 12 is not taken.
    QTest::addRow("trailing letters") << "12abc" << 0;
    QTest::addRow("letters") << "many" << 0;
    QTest::addRow("decimal point") << "2.5" << 0;
    QTest::addRow("two signs") << "+-4" << 0;
    QTest::addRow("hex") << "0x10" << 0;
}
// clang-format on

void TestProfileText::counts()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(int(keys::parseCount(text.toStdString())), count);
}

// clang-format off
void TestProfileText::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("ASCII") << QByteArray("abc") << "abc";
    QTest::addRow("UTF-8 stays") << QByteArray("caf\xC3\xA9") << "café";
    // Bytes that are not valid UTF-8 are decoded as Windows-1252, so the lone byte 0xE9 becomes é.
    QTest::addRow("Latin-1 range") << QByteArray("caf\xE9") << "café";
    QTest::addRow("Windows-1252 punctuation") << QByteArray("\x93quoted\x94 \x80") << "“quoted” €";
    // 0x81 has no character in Windows-1252 and comes out as the code point of the same number.
    QTest::addRow("unassigned byte kept as its code") << QByteArray("\x81") << "\u0081";
    // One invalid sequence sends the whole text to Windows-1252: a truncated 0xC3 becomes Ã, and
    // the overlong pair C0 AF becomes two characters instead of a slash.
    QTest::addRow("truncated UTF-8 is 1252") << QByteArray("\xC3") << "Ã";
    QTest::addRow("overlong UTF-8 is 1252") << QByteArray("\xC0\xAF") << "À¯";
}
// clang-format on

void TestProfileText::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(settings::toUtf8(bytes.toStdString())), text);
}

// clang-format off
void TestProfileText::namesMatchWithoutCase_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::addRow("ASCII") << "Options" << "oPTIONS" << true;
    QTest::addRow("Latin-1 letters") << "ÄRGER" << "ärger" << true;
    QTest::addRow("Latin Extended-A") << "ŁÓDŹ" << "łódź" << true;
    QTest::addRow("Cyrillic") << "ПАПКА" << "папка" << true;
    QTest::addRow("different words") << "name" << "names" << false;
    // × and ÷ sit where Ö and ö pair up in Latin-1, 0x20 apart, so a fold that shifted that whole
    // range would wrongly match them.
    QTest::addRow("multiplication sign is no letter") << "×" << "÷" << false;
}
// clang-format on

void TestProfileText::namesMatchWithoutCase()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(settings::foldCase(a.toStdString()) == settings::foldCase(b.toStdString()), same);
    // A Windows-1252 spelling of the same name matches too.
    const QByteArray latin1 = a.toLatin1();
    // Only rows whose names fit in Latin-1 are repeated with raw 8-bit bytes, so the Cyrillic and
    // Latin Extended-A rows and the × row skip this check; these bytes are not valid UTF-8, so
    // foldCase must decode them before comparing.
    if (a == QString::fromLatin1(latin1) && !a.contains(u'×'))
        QCOMPARE(settings::foldCase(latin1.toStdString()) == settings::foldCase(b.toStdString()), same);
}

void TestProfileText::damagedUtf16IsLeftAsBytes()
{
    // An odd number of bytes after a UTF-16 mark: no conversion, so a write changes one line only.
    const std::string damaged("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\x01", 17);
    settings::ProfileText text(damaged);
    // Section B is absent, so the write adds it; checking the first 17 bytes proves the damaged
    // part was copied byte for byte and not converted.
    const auto updated = text.withValue("B", "x", "1");
    QVERIFY(updated.has_value());
    QCOMPARE(updated->substr(0, damaged.size()), damaged);
}

void TestProfileText::namesListsFirstOccurrences()
{
    // Keys before any section list under the empty section name; X repeats x in another case and
    // the later [a] repeats [A], so neither z nor X is listed, and first occurrences keep their
    // file order.
    settings::ProfileText text("k=0\r\n[A]\r\nx=1\r\nX=2\r\n[B]\r\ny=1\r\n[a]\r\nz=3\r\n");
    using Names = std::vector<std::pair<std::string, std::string>>;
    QCOMPARE(text.names(), (Names{{"", "k"}, {"A", "x"}, {"B", "y"}}));
}

// clang-format off
void TestProfileText::editedFileEqualsFreshParse_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addRow("sections with blank lines") << QByteArray("; c\r\n[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n\r\n");
    QTest::addRow("last line without break") << QByteArray("[A]\r\na=1\r\n[B]\r\nb=");
    QTest::addRow("empty sections") << QByteArray("[A]\r\n[B]\r\n[C]");
    QTest::addRow("keys before sections, LF only") << QByteArray("x=0\n[A]\n  a = 1 \nflag\n[B]\nb=2\n");
    QTest::addRow("byte-order mark, no sections") << QByteArray("\xEF\xBB\xBFtop=1");
    QTest::addRow("empty file") << QByteArray();
}
// clang-format on

// A series of writes applied to the index in place must leave it as parsing the result would.
void TestProfileText::editedFileEqualsFreshParse()
{
    QFETCH(QByteArray, file);
    settings::ProfileText text(file.toStdString());
    // The writes mix changed, emptied and new keys, a top-level key, new sections, names in
    // another case that reach existing entries, a key written without = in one row, and a value
    // with a trailing blank.
    const std::vector<std::array<std::string, 3>> writes = {{"A", "a", "longer value than before"},
                                                            {"B", "b", "x"},
                                                            {"B", "b", ""},
                                                            {"A", "new", "1"},
                                                            {"B", "c", "3"},
                                                            {"", "x", "top"},
                                                            {"C", "k", "v"},
                                                            {"a", "A", "short"},
                                                            {"A", "flag", "on"},
                                                            {"b", "c", "3 "},
                                                            {"D", "d", "d"},
                                                            {"B", "b", "back"}};
    for (const auto& [section, key, value] : writes) {
        const auto edit = text.edit(section, key, value);
        // A write that yields no edit leaves the text untouched and is skipped.
        if (!edit)
            continue;
        // The index is updated in place from the edit and the bytes it produces, rather than
        // reparsed, which the comparison with a fresh parse then checks.
        text.apply(*edit, text.bytesAfter(*edit));
        const settings::ProfileText fresh(text.bytes());
        QCOMPARE(text.names(), fresh.names());
        for (const auto& [s, k] : fresh.names())
            QCOMPARE(text.value(s, k), fresh.value(s, k));
        // The next edit lands in the same place as it would in a freshly read file.
        QCOMPARE(text.withValue("B", "probe", "p"), fresh.withValue("B", "probe", "p"));
        // Rewriting an existing key tests that the in-place index still holds the right positions
        // for entries that already exist.
        QCOMPARE(text.withValue("A", "a", "p"), fresh.withValue("A", "a", "p"));
    }
    // The write of short to a under section a reaches key a of section A regardless of case,
    // replacing the first write's value.
    QCOMPARE(text.value("A", "a"), std::optional<std::string>("short"));
}

// Reads are fastest in file order; in any other order, across sections, in other letter case
// and among duplicates they must find the same keys.
void TestProfileText::readsInAnyOrderFindTheSameKeys()
{
    // Section A holds 600 keys here, item and link for each number.
    constexpr int kItems = 300; // enough for the index of a section to grow several times
    std::string file = "[A]\r\n";
    for (int k = 1; k <= kItems; ++k)
        file += "item" + std::to_string(k) + "=a" + std::to_string(k) + "\r\nlink" + std::to_string(k) +
                "=l" + std::to_string(k) + "\r\n";
    // The appended lines test the edge cases below: ITEM7 repeats item7, flag has no =, 0xC4 is a
    // Windows-1252 Ä, and [a] repeats [A] with item1=late.
    file +=
        "ITEM7=duplicate\r\nflag\r\n\xC4rger=latin\r\n[B]\r\nitem1=b1\r\nitem2=b2\r\n[a]\r\nitem1=late\r\n";
    const settings::ProfileText text(file);
    auto item = [&](int k) { return text.value("A", "item" + std::to_string(k)); };
    auto expected = [](int k) { return std::optional<std::string>("a" + std::to_string(k)); };

    for (int k = 1; k <= kItems; ++k)
        QCOMPARE(item(k), expected(k));
    for (int k = kItems; k >= 1; --k)
        QCOMPARE(item(k), expected(k));
    // Every seventh item interleaves reads of A, of A spelled a with upper-case keys, and of B, so
    // lookups jump between sections.
    for (int k = 1; k <= kItems; k += 7) {
        QCOMPARE(item(k), expected(k));
        QCOMPARE(text.value("a", "LINK" + std::to_string(k)),
                 std::optional<std::string>("l" + std::to_string(k)));
        QCOMPARE(text.value("B", "item1"), std::optional<std::string>("b1"));
    }
    using Value = std::optional<std::string>;
    QCOMPARE(text.value("B", "item2"), Value("b2"));
    QCOMPARE(text.value("B", "item3"), Value());
    // The first of the two item7 keys wins, so the ITEM7 duplicate is never returned.
    QCOMPARE(text.value("A", "item7"), Value("a7"));
    QCOMPARE(text.value("A", "item301"), Value());
    QCOMPARE(text.value("A", "flag"), Value());
    // The UTF-8 bytes C3 A4 spell ä, which matches the Windows-1252 Ä of the file once both sides
    // are case-folded.
    QCOMPARE(text.value("A", "\xC3\xA4RGER"), Value("latin"));
    // Blanks around section and key names are ignored, and the first section named A wins over the
    // later [a], so this gives a1 and not late.
    QCOMPARE(text.value(" a ", " Item1 "), Value("a1"));
}

QTEST_APPLESS_MAIN(TestProfileText)
#include "test_profiletext.moc"
