// SPDX-License-Identifier: GPL-3.0-or-later
// The keys as the windows use them: how much of each value comes back, and when a write counts
// as stored.

#include <QTest>

#include "config.h"
#include "testfolder.h"

using namespace brindle;
using test::TestFolder;

// Lets config::Key serve as a QTest data column.
Q_DECLARE_METATYPE(brindle::config::Key)

class TestConfig : public QObject
{
    Q_OBJECT
private slots:
    void valuesAreUsedWholeOrCutForShow_data();
    void valuesAreUsedWholeOrCutForShow();
    void writeSaysWhetherTheValueReadsBack_data();
    void writeSaysWhetherTheValueReadsBack();
};

void TestConfig::valuesAreUsedWholeOrCutForShow_data()
{
    QTest::addColumn<config::Key>("key");
    QTest::addColumn<int>("kept"); // -1: whole
    // A cut password, folder, address or command line would be another one.
    QTest::addRow("FTP password") << config::kXboxPass << -1;
    QTest::addRow("FTP user") << config::kXboxUser << -1;
    QTest::addRow("console address") << config::kXboxIp << -1;
    QTest::addRow("remote folder") << config::kRemoteFolder << -1;
    QTest::addRow("site address") << config::kSiteUrl << -1;
    QTest::addRow("mod folder") << config::kModFolder << -1;
    QTest::addRow("backed-up map") << config::kBackupPath << -1;
    // A box entry's command line is used whole, like the values above.
    QTest::addRow("command line") << config::boxLink(3, 12) << -1;
    // Only shown: cut where a longer value would not fit its place.
    QTest::addRow("site name on the button") << config::kSiteName << 31;
    QTest::addRow("site name as typed") << config::kSiteNameTyped << 31;
    QTest::addRow("box name") << config::boxName(8) << 63;
    QTest::addRow("entry text") << config::boxItem(1, 999) << 63;
    // Only the first character of the visible flag comes back.
    QTest::addRow("visible flag") << config::boxVisible(2) << 1;
}

void TestConfig::valuesAreUsedWholeOrCutForShow()
{
    QFETCH(config::Key, key);
    QFETCH(int, kept);
    TestFolder folder;
    // Another section is already in the file, so the write adds its key to an existing file rather
    // than creating one.
    folder.setSettings("[Other]\r\nx=1\r\n");
    // 5009 characters with a blank and slashes, so any cut or change shows; a box name, for
    // example, reads back as "/a b/" and 58 v's, 63 in all.
    const QString value = QStringLiteral("/a b/") + QString(5000, u'v') + QStringLiteral("/end");
    QVERIFY(config::write(key, value));
    QCOMPARE(config::read(key), kept < 0 ? value : value.left(kept));
    // readWhole returns the whole value for every key, whether read cuts it or not.
    QCOMPARE(config::readWhole(key), value);
}

void TestConfig::writeSaysWhetherTheValueReadsBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("stored");
    QTest::addRow("plain") << QStringLiteral("C:\\Mods\\x.map") << true;
    // An empty value counts as stored.
    QTest::addRow("empty") << QString() << true;
    QTest::addRow("inner blanks and quotes") << QStringLiteral("a \"b\" c") << true;
    // write reports false for a value that would not read back the same: a line break, a blank at
    // either end, or quotes around the whole value.
    QTest::addRow("line break") << QStringLiteral("/maps/a\nb.map") << false;
    QTest::addRow("trailing blank") << QStringLiteral("/maps/a.map ") << false;
    QTest::addRow("leading blank") << QStringLiteral(" /maps/a.map") << false;
    QTest::addRow("quoted whole") << QStringLiteral("\"/maps/a.map\"") << false;
}

void TestConfig::writeSaysWhetherTheValueReadsBack()
{
    QFETCH(QString, value);
    QFETCH(bool, stored);
    TestFolder folder;
    // The key already holds a value, so each row replaces it; only write's result is checked.
    folder.setSettings("[Options]\r\nBackupPath=/old.map\r\n");
    QCOMPARE(config::write(config::kBackupPath, value), stored);
}

QTEST_MAIN(TestConfig)
#include "test_config.moc"
