// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store as the program sees it: ReadINI and WriteINI on real files.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "modINI.h"
#include "profilestore.h"
#include "testfolder.h"
#include "unprivileged.h"

using namespace brindle;
using brindle::test::inodeOf;
using brindle::test::runUnprivileged;
using brindle::test::TestFolder;

namespace {

// Reads from Settings.ini with the folder left empty, which the store takes as the program folder.
// The width defaults to 128.
std::string read(const std::string& section, const std::string& key, int width = 128,
                 const std::string& file = "Settings.ini")
{
    return ReadINI(section, key, file, width, "");
}

void write(const std::string& section, const std::string& key, const std::string& value,
           const std::string& file = "Settings.ini")
{
    WriteINI(section, key, value, file, "");
}

// Records every failure the store reports while this object lives. The lists are declared first,
// so they exist before the subscriptions that append to them, and they are destroyed after those
// subscriptions.
struct Failures
{
    QList<settings::ProfileFailure> reads, writes;
    settings::FailureSubscription readSubscription =
        settings::onReadFailure([this](const settings::ProfileFailure& f) { reads.append(f); });
    // A newer subscription of the same kind replaces an older one (see
    // subscriptionsReplaceAndReleaseOnlyTheirOwn), so a Failures object takes over any handler
    // that was registered before it.
    settings::FailureSubscription writeSubscription =
        settings::onWriteFailure([this](const settings::ProfileFailure& f) { writes.append(f); });
};

} // namespace

class TestProfile : public QObject
{
    Q_OBJECT
private slots:
    void pathBuilding_data();
    void pathBuilding();
    void missingFileReadsEmptyAndFirstWriteCreatesIt();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void fileNameMatchesWithoutCase();
    void rewriteOfSameValueLeavesFileAlone();
    void changesByOtherProgramsAreSeenAtOnce();
    void permissionsAreKept();
    void unreadableFileIsReadFailure();
    void unstorableNamesAreRefused();
    void damagedOrMixedUtf16Files();
    void failingWriteInReadOnlyFolderIsReportedOnce();
    void killedWriteLeavesWholeFile();
    void twoProcessesWritingDifferentKeysLoseNothing();
    void subscriptionsReplaceAndReleaseOnlyTheirOwn();
    void snapshotSeesOneVersionAndItsOwnWrites();
    void snapshotReportsAFailedFileOnce();
};

// clang-format off
void TestProfile::pathBuilding_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    // A trailing backslash is dropped, and the blanks before it go with it; backslashes the caller
    // passes become slashes.
    QTest::addRow("drive root loses its backslash") << "C:\\" << "C:/Settings.ini";
    QTest::addRow("folder without backslash is kept") << "C:\\Tools" << "C:/Tools/Settings.ini";
    QTest::addRow("blanks before the trailing backslash go too") << "D:\\Tools  \\" << "D:/Tools/Settings.ini";
    QTest::addRow("blanks without a trailing backslash stay") << "/srv/x " << "/srv/x /Settings.ini";
    QTest::addRow("native folder") << "/home/me/brindle" << "/home/me/brindle/Settings.ini";
    // The program folder is the system's: its bytes stay, only what the program adds is converted.
    QTest::addRow("program folder holding a backslash") << "{program}" << "/opt/my\\tools/Settings.ini";
    // Only the subfolder the caller added after the program folder has its backslashes turned into
    // slashes, and its trailing backslash is dropped.
    QTest::addRow("program folder and the caller's subfolder")
        << "{program}\\Resources\\" << "/opt/my\\tools/Resources/Settings.ini";
    QTest::addRow("empty folder means the program folder") << "" << "/opt/my\\tools/Settings.ini";
}
// clang-format on

void TestProfile::pathBuilding()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    // The program folder is reset to "." before the compare, so a failing row does not leave a
    // backslashed folder set for the tests after it.
    settings::setProgramFolder("/opt/my\\tools");
    const std::string path =
        settings::profilePath(folder.replace("{program}", "/opt/my\\tools").toStdString(), "Settings.ini");
    settings::setProgramFolder(".");
    QCOMPARE(QString::fromStdString(path), expected);
}

void TestProfile::missingFileReadsEmptyAndFirstWriteCreatesIt()
{
    TestFolder folder;
    Failures failures;
    // Reads of a missing file return empty and report no failure.
    QCOMPARE(read("Entries", "combo1"), std::string());
    QCOMPARE(read("Website", "URL"), std::string());
    // Reading does not create the file; only the first write below does.
    QVERIFY(!QFile::exists(folder.file("Settings.ini")));

    write("Options", "BackupPath", "/maps/zanzibar.map");
    // A new file gets its section and key on CR LF lines.
    QCOMPARE(folder.settings(), QByteArray("[Options]\r\nBackupPath=/maps/zanzibar.map\r\n"));
    // An empty folder argument and the program folder given in full reach the same file.
    QCOMPARE(ReadINI("options", "backuppath", "Settings.ini", 128, folder.stdPath()), "/maps/zanzibar.map");
    QVERIFY(failures.reads.isEmpty() && failures.writes.isEmpty());
}

// clang-format off
void TestProfile::reads_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");

    const QString w = QStringLiteral("windows.ini");
    QTest::addRow("plain key") << w << "Entries" << "combo1" << 64 << "3";
    // The width counts the terminating character: width n keeps at most n - 1 characters, and
    // width 1 or 0 keeps none.
    QTest::addRow("width 2 keeps one character") << w << "Entries" << "combo2" << 2 << "1";
    QTest::addRow("width 1 keeps nothing") << w << "Entries" << "combo2" << 1 << "";
    QTest::addRow("width 0 keeps nothing") << w << "Entries" << "combo2" << 0 << "";
    // Width 32 keeps 31 characters, which is where "na" is cut off.
    QTest::addRow("width 32 cuts a long name") << w << "Website" << "name" << 32
                                               << "A favourite site with a long na";
    QTest::addRow("section and key without case") << w << "entries" << "COMBO1" << 64 << "3";
    QTest::addRow("upper-case section in file") << w << "combo2" << "visible" << 2 << "0";
    QTest::addRow("upper-case key in file") << w << "combo1" << "item4" << 64 << "upper case key";
    QTest::addRow("blanks around key and value") << w << "combo1" << "item2" << 64 << "Spaced Out";
    QTest::addRow("tabs around key and value") << w << "combo1" << "item3" << 64 << "tabbed";
    QTest::addRow("blanks around the asked names") << w << " combo1 " << " name " << 64 << "Map Tools";
    QTest::addRow("Windows-1252 byte read as such") << w << "combo1" << "item1" << 64 << "Café Editor";
    QTest::addRow("first of two equal keys") << w << "combo1" << "ITEM1" << 64 << "Café Editor";
    // Only the first section with a given name is searched; a key that appears only in a later
    // copy of the section is not found.
    QTest::addRow("repeated section is not searched") << w << "combo1" << "item9" << 64 << "";
    QTest::addRow("line without equals has no value") << w << "combo1" << "noequals" << 64 << "";
    QTest::addRow("double quotes stripped") << w << "combo2" << "name" << 64 << "Quoted Name";
    QTest::addRow("single quotes stripped") << w << "combo2" << "item1" << 64 << "single";
    QTest::addRow("unbalanced quote kept") << w << "combo2" << "item2" << 64 << "\"unbalanced";
    QTest::addRow("empty quotes are empty") << w << "combo2" << "item3" << 64 << "";
    QTest::addRow("comment line is no section") << w << "; Brindle settings" << "x" << 64 << "";
    QTest::addRow("missing key") << w << "combo1" << "link2" << 64 << "";
    QTest::addRow("missing section") << w << "combo7" << "name" << 64 << "";
    QTest::addRow("path with backslashes as stored") << w << "combo1" << "link1" << 128
                                                     << "C:\\Program Files\\Map Tools\\editor.exe";
    QTest::addRow("LF-only file") << "lf-only.ini" << "options" << "BackupPath" << 128
                                  << "/home/me/maps/ascension.map";
    QTest::addRow("LF-only last section") << "lf-only.ini" << "Other" << "modfolder" << 128 << "/home/me/mods";
    // An empty section name reaches the lines that come before the first section header.
    QTest::addRow("key before any section") << "lf-only.ini" << "" << "orphan" << 64 << "before any section";
    // Width 16 leaves room for the 11 characters of the address.
    QTest::addRow("CR-only file") << "cr-only.ini" << "FTP" << "xboxip" << 16 << "192.168.0.5";
    QTest::addRow("UTF-8 with byte-order mark") << "bom-utf8.ini" << "combo3" << "name" << 64 << "Outils été";
    // The width counts characters, not bytes: width 4 keeps three two-byte characters, six bytes
    // in all, and never half of one.
    QTest::addRow("cut never splits a character") << "bom-utf8.ini" << "combo3" << "item1" << 4 << "ééé";
    QTest::addRow("UTF-16 file") << "utf16le.ini" << "combo4" << "name" << 64 << "Werkzeug ü";
    QTest::addRow("UTF-16 file, second key") << "utf16le.ini" << "COMBO4" << "item1" << 64 << "日本";
    // A NUL ends the value on its line but not the file: the next row finds a key on a later line.
    QTest::addRow("value ends at a NUL byte") << "nul-ctrlz.ini" << "A" << "k" << 64 << "a";
    QTest::addRow("line after a NUL byte is read") << "nul-ctrlz.ini" << "A" << "after" << 64 << "2";
    QTest::addRow("blanks inside the brackets") << "odd-headers.ini" << "Spaced" << "k" << 64 << "1";
    QTest::addRow("text after the bracket") << "odd-headers.ini" << "Trailing" << "k" << 64 << "2";
    QTest::addRow("last bracket closes the name") << "odd-headers.ini" << "A]" << "k" << 64 << "3";
    QTest::addRow("no closing bracket is a key line") << "odd-headers.ini" << "A]" << "[Open" << 64 << "";
    QTest::addRow("equals signs after the first belong to the value") << "odd-headers.ini" << "A]" << "url" << 64 << "http://x/?a=b";
    QTest::addRow("Ctrl-Z is a blank") << "nul-ctrlz.ini" << "A" << "z" << 64 << "1";
}
// clang-format on

void TestProfile::reads()
{
    QFETCH(QString, fixture);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, width);
    QFETCH(QString, expected);
    TestFolder folder;
    Failures failures;
    // Each row gets a fresh folder holding only its fixture, so rows cannot see each other's
    // files.
    folder.setSettings(test::fixture(fixture));
    QCOMPARE(QString::fromStdString(read(section.toStdString(), key.toStdString(), width)), expected);
    QVERIFY(failures.reads.isEmpty());
}

// clang-format off
void TestProfile::writes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Two sections with a blank line between them, the layout the insertion rows need.
    const QByteArray two = "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n";
    QTest::addRow("replace a key, all else untouched")
        << QByteArray("; note\r\n[A]\r\na=1\r\nc=3\r\n") << "A" << "a" << "9"
        << QByteArray("; note\r\n[A]\r\na=9\r\nc=3\r\n");
    QTest::addRow("replace keeps the file's spelling of the key")
        << QByteArray("[Options]\r\nBackupPath=old\r\n") << "options" << "backuppath" << "new"
        << QByteArray("[Options]\r\nBackupPath=new\r\n");
    // The indentation before the key is kept, but the blanks around the equals sign and after the
    // value go.
    QTest::addRow("replace a spaced line") << QByteArray("[A]\r\n  a  =  1  \r\nb=2\r\n") << "A" << "a" << "5"
                                           << QByteArray("[A]\r\n  a=5\r\nb=2\r\n");
    // A new key lands after the section's last non-blank line, so the blank line still separates
    // the two sections.
    QTest::addRow("new key goes after the section's last line, before the blank")
        << two << "A" << "c" << "3" << QByteArray("[A]\r\na=1\r\nc=3\r\n\r\n[B]\r\nb=2\r\n");
    QTest::addRow("new key at the end of the last section")
        << two << "B" << "c" << "3" << QByteArray("[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\nc=3\r\n");
    QTest::addRow("new key in an empty section") << QByteArray("[A]\r\n[B]\r\nb=2\r\n") << "a" << "x" << "1"
                                                 << QByteArray("[A]\r\nx=1\r\n[B]\r\nb=2\r\n");
    // The missing line break is added before the new line, so the old last line stays whole.
    QTest::addRow("new key after a last line without line break")
        << QByteArray("[A]\r\na=1") << "A" << "b" << "2" << QByteArray("[A]\r\na=1\r\nb=2\r\n");
    QTest::addRow("new section at the end") << two << "C" << "d" << "4" << two + "[C]\r\nd=4\r\n";
    QTest::addRow("new section after a last line without line break")
        << QByteArray("[A]\r\na=1") << "B" << "x" << "1" << QByteArray("[A]\r\na=1\r\n[B]\r\nx=1\r\n");
    QTest::addRow("empty value keeps the key") << two << "B" << "b" << ""
                                               << QByteArray("[A]\r\na=1\r\n\r\n[B]\r\nb=\r\n");
    QTest::addRow("line without equals gets its value")
        << QByteArray("[A]\r\nflag\r\n") << "A" << "flag" << "1" << QByteArray("[A]\r\nflag=1\r\n");
    QTest::addRow("first of two equal keys changes")
        << QByteArray("[A]\r\nk=1\r\nk=2\r\n") << "A" << "K" << "3" << QByteArray("[A]\r\nk=3\r\nk=2\r\n");
    QTest::addRow("first of two equal sections gets the new key")
        << QByteArray("[A]\r\nx=1\r\n[B]\r\n[a]\r\ny=2\r\n") << "A" << "y" << "5"
        << QByteArray("[A]\r\nx=1\r\ny=5\r\n[B]\r\n[a]\r\ny=2\r\n");
    QTest::addRow("LF lines elsewhere stay LF") << QByteArray("[A]\na=1\nb=2\n") << "A" << "a" << "7"
                                                << QByteArray("[A]\na=7\nb=2\n");
    // Existing lines keep their LF endings, while each new line ends in CR LF.
    QTest::addRow("new key in an LF file ends in CR LF") << QByteArray("[A]\na=1\n") << "A" << "b" << "2"
                                                         << QByteArray("[A]\na=1\nb=2\r\n");
    QTest::addRow("CR-only file") << QByteArray("[A]\ra=1\rb=2\r") << "A" << "b" << "9"
                                  << QByteArray("[A]\ra=1\rb=9\r");
    // Each CR and each LF becomes one blank, so "x\r\n[Evil]\r\ny=1" becomes "x  [Evil]  y=1" and
    // cannot start a section line of its own.
    QTest::addRow("line breaks in a value become blanks")
        << QByteArray("[A]\r\n") << "A" << "v" << "x\r\n[Evil]\r\ny=1" << QByteArray("[A]\r\nv=x  [Evil]  y=1\r\n");
    // Blanks in front of the value are dropped while trailing ones are kept; the read-back in
    // writes() trims, so it still reads as "x".
    QTest::addRow("blanks before a value are dropped") << QByteArray("[A]\r\n") << "A" << "v" << "  x " << QByteArray("[A]\r\nv=x \r\n");
    QTest::addRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[A]\r\na=1\r\n") << "A" << "a" << "é"
                                          << QByteArray("\xEF\xBB\xBF[A]\r\na=\xC3\xA9\r\n");
    // A key with an empty section name goes before the first section header, at the top of the
    // file.
    QTest::addRow("key before any section") << QByteArray("[A]\r\na=1\r\n") << "" << "top" << "1"
                                            << QByteArray("top=1\r\n[A]\r\na=1\r\n");
    QTest::addRow("blanks around the names are dropped") << QByteArray("[A]\r\nk=1\r\n") << " A " << " j " << "2"
                                                         << QByteArray("[A]\r\nk=1\r\nj=2\r\n");
    // A read takes the last bracket as the end of the name, so "Mods]2" reads back from the line
    // "[Mods]2]".
    QTest::addRow("closing bracket inside a section name") << QByteArray() << "Mods]2" << "k" << "1"
                                                            << QByteArray("[Mods]2]\r\nk=1\r\n");
    // A value that reads as the one written stays byte for byte; a file in the Windows code page
    // gets its new values in the code page, where they fit and read back the same.
    const QByteArray cp1252 = "[A]\r\nmodfolder=C:\\Caf\xe9\\Mods\r\n";
    // The value reads back as the one being written, so the file is left byte for byte, still in
    // the code page.
    QTest::addRow("Windows-1252 value written back unchanged")
        << cp1252 << "A" << "modfolder" << "C:\\Café\\Mods" << cp1252;
    // The read strips the quotes, so writing the unquoted text counts as the same value and the
    // quotes stay.
    QTest::addRow("quoted value written back unchanged")
        << QByteArray("[A]\r\na=\"x y\"\r\n") << "A" << "a" << "x y" << QByteArray("[A]\r\na=\"x y\"\r\n");
    QTest::addRow("new value in a Windows-1252 file: in the code page")
        << cp1252 << "A" << "name" << "Œuvre naïve €" << cp1252 + "name=\x8Cuvre na\xefve \x80\r\n";
    QTest::addRow("changed value in a Windows-1252 file: in the code page")
        << cp1252 << "a" << "MODFOLDER" << "D:\\Déjà" << QByteArray("[A]\r\nmodfolder=D:\\D\xe9j\xe0\r\n");
    // A character the code page cannot hold is written as UTF-8 in the same code-page file.
    QTest::addRow("Windows-1252 file, character outside the code page: UTF-8")
        << cp1252 << "A" << "name" << "日本" << cp1252 + "name=\xe6\x97\xa5\xe6\x9c\xac\r\n";
    // The code-page bytes for this text would form valid UTF-8 and read back as different text, so
    // UTF-8 is written instead.
    QTest::addRow("Windows-1252 file, code page bytes that would read as UTF-8: UTF-8")
        << cp1252 << "A" << "name" << "Ã©" << cp1252 + "name=\xc3\x83\xc2\xa9\r\n";
    QTest::addRow("UTF-8 file stays UTF-8")
        << QByteArray("[A]\r\nk=caf\xc3\xa9\r\n") << "A" << "k" << "thé"
        << QByteArray("[A]\r\nk=th\xc3\xa9\r\n");
    // The length is passed explicitly because the UTF-16 bytes hold NULs, which would end a plain
    // string literal; 12 and 22 are the byte counts.
    QTest::addRow("UTF-16 file stays UTF-16")
        << QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0", 12) << "A" << "k" << "ü"
        << QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\xFC\0\r\0\n\0", 22);
}
// clang-format on

void TestProfile::writes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    TestFolder folder;
    Failures failures;
    folder.setSettings(before);
    write(section.toStdString(), key.toStdString(), value.toStdString());
    QCOMPARE(folder.settings(), after);
    QVERIFY(failures.writes.isEmpty());
    // This is the value as a read must return it: line breaks became blanks when written, and the
    // read drops blanks at both ends.
    const QString readBack = QString(value).replace(u'\r', u' ').replace(u'\n', u' ').trimmed();
    // Width 1000 keeps the width from cutting the read-back.
    QCOMPARE(QString::fromStdString(read(section.toStdString(), key.toStdString(), 1000)), readBack);
}

void TestProfile::fileNameMatchesWithoutCase()
{
    TestFolder folder;
    Failures failures;
    // The three spellings of the file name below must all reach one file, and the folder must hold
    // only that file afterwards.
    write("Options", "BackupPath", "a.map", "Settings.ini");
    QCOMPARE(read("options", "backuppath", 128, "settings.ini"), "a.map");
    write("FTP", "xboxip", "10.0.0.2", "settings.ini");
    QCOMPARE(read("FTP", "xboxip", 16, "SETTINGS.INI"), "10.0.0.2");
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"Settings.ini"});

    // A file that exists only under the other spelling is used, not shadowed by a new one.
    TestFolder other;
    // When only the lower-case file exists, a read or write that names Settings.ini uses it and
    // creates no second file.
    other.writeFile("settings.ini", "[Entries]\r\ncombo1=4\r\n");
    QCOMPARE(read("Entries", "combo1", 64, "Settings.ini"), "4");
    write("Entries", "combo2", "0", "Settings.ini");
    QCOMPARE(QDir(other.path()).entryList(QDir::Files), QStringList{"settings.ini"});
    QCOMPARE(other.readFile("settings.ini"), QByteArray("[Entries]\r\ncombo1=4\r\ncombo2=0\r\n"));
}

void TestProfile::rewriteOfSameValueLeavesFileAlone()
{
    TestFolder folder;
    Failures failures;
    write("combo2", "name", "Tools");
    // Writing the same value again, even with the names in another case, must keep the inode, so
    // the file was not replaced.
    const auto inode = inodeOf(folder.file("Settings.ini"));
    write("combo2", "name", "Tools");
    write("COMBO2", "NAME", "Tools");
    QCOMPARE(inodeOf(folder.file("Settings.ini")), inode);
    write("combo2", "name", "Tools2");
    // A changed value gives a new inode, so a real write replaces the file with a new one instead
    // of editing it in place.
    QVERIFY(inodeOf(folder.file("Settings.ini")) != inode);
}

void TestProfile::changesByOtherProgramsAreSeenAtOnce()
{
    TestFolder folder;
    Failures failures;
    folder.setSettings("[combo1]\r\nlink1=/bin/aaa\r\n");
    QCOMPARE(read("combo1", "link1"), "/bin/aaa");
    // Same size, same inode, within the same clock tick: only the bytes tell.
    folder.setSettings("[combo1]\r\nlink1=/bin/bbb\r\n");
    // The content is the same size, in the same file and written within the same tick, so only
    // comparing the bytes can reveal the change.
    QCOMPARE(read("combo1", "link1"), "/bin/bbb");
    // Replaced by another file, as an editor that saves by renaming does.
    folder.writeFile("new.ini", "[combo1]\r\nlink1=/bin/ccc\r\n");
    QVERIFY(QFile::remove(folder.file("Settings.ini")));
    QVERIFY(QFile::rename(folder.file("new.ini"), folder.file("Settings.ini")));
    // After the file is replaced by rename, the new file's content is read.
    QCOMPARE(read("combo1", "link1"), "/bin/ccc");
    // Deleted: no failure, just nothing.
    QVERIFY(QFile::remove(folder.file("Settings.ini")));
    // A deleted file reads as empty without any failure report.
    QCOMPARE(read("combo1", "link1"), "");
    // A write after a change by hand keeps that change.
    folder.setSettings("[combo1]\r\nlink1=/bin/ddd\r\n");
    write("combo1", "link2", "/bin/eee");
    QCOMPARE(folder.settings(), QByteArray("[combo1]\r\nlink1=/bin/ddd\r\nlink2=/bin/eee\r\n"));
    QVERIFY(failures.reads.isEmpty() && failures.writes.isEmpty());
}

void TestProfile::permissionsAreKept()
{
    TestFolder folder;
    Failures failures;
    folder.setSettings("[A]\r\na=1\r\n");
    // Mode 0600 is set on purpose so that a replaced file would show whether the mode was carried
    // over.
    QVERIFY(::chmod(QFile::encodeName(folder.file("Settings.ini")).constData(), 0600) == 0);
    write("A", "a", "2");
    struct stat st
    {
    };
    QVERIFY(::stat(QFile::encodeName(folder.file("Settings.ini")).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    // The Hidden flag also lists dot files, so any temporary file left by the write would show up
    // here.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Settings.ini"});
}

void TestProfile::unreadableFileIsReadFailure()
{
    TestFolder folder;
    Failures failures;
    // A folder in place of the file makes both the read and the write fail.
    QVERIFY(QDir(folder.path()).mkdir("Settings.ini"));
    QCOMPARE(read("Entries", "combo1"), "");
    QCOMPARE(failures.reads.size(), 1);
    QVERIFY(QString::fromStdString(failures.reads[0].path).endsWith("Settings.ini"));
    QVERIFY(!failures.reads[0].reason.empty());
    // A write cannot replace a folder either; it says so instead of pretending.
    write("Entries", "combo1", "0");
    // The write must report its failure once instead of failing silently.
    QCOMPARE(failures.writes.size(), 1);

    // A file the user may not read.
    TestFolder locked;
    locked.setSettings("[A]\r\na=1\r\n");
    // The folder stays readable and only the file has mode 0, so the failure comes from the file
    // itself.
    QVERIFY(::chmod(QFile::encodeName(locked.path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(locked.file("Settings.ini")).constData(), 0) == 0);
    // The lambda's return value comes back as code: 0 means exactly one read failure and an empty
    // value.
    const int code = runUnprivileged([] {
        int failed = 0;
        const auto subscription =
            settings::onReadFailure([&failed](const settings::ProfileFailure&) { ++failed; });
        const std::string v = ReadINI("A", "a", "Settings.ini", 64, "");
        return failed == 1 && v.empty() ? 0 : 1;
    });
    QCOMPARE(code, 0);
}

void TestProfile::unstorableNamesAreRefused()
{
    TestFolder folder;
    Failures failures;
    folder.setSettings("[A]\r\na=1\r\n");
    // An empty key, a key that looks like a section header, a key with an equals sign and a
    // section name with a line break are all refused, and the file keeps its bytes.
    write("A", "", "x");
    write("A", "[B]", "x");
    write("A", "k=v", "x");
    write("A\r\n[B", "k", "x");
    QCOMPARE(folder.settings(), QByteArray("[A]\r\na=1\r\n"));
    // While writes keep failing, only the first failure is reported; a successful write ends that
    // hold-back.
    QCOMPARE(failures.writes.size(), 1); // one message until a write succeeds
    write("A", "b", "2");
    // The successful write of b reset the hold-back, so this refusal is reported again, as the
    // second failure.
    write("A", "", "x");
    QCOMPARE(failures.writes.size(), 2);

    // As the first line of a file, a name beginning like a byte-order mark would change how the
    // whole file reads.
    write("A", "c", "3");
    TestFolder empty;
    // With no section, the key would be the new file's first line. Both names are refused and the
    // file is never created; the write of c above ensured the first refusal is reported, and the
    // second is held back.
    write("", "\xEF\xBB\xBFk", "v");
    write("", "\xFF\xFEk", "v");
    QVERIFY(!QFile::exists(empty.file("Settings.ini")));
    QCOMPARE(failures.writes.size(), 3);
}

void TestProfile::damagedOrMixedUtf16Files()
{
    TestFolder folder;
    Failures failures;
    // Begins like UTF-16 but is not: read as bytes, and not written, since a write could make it
    // valid UTF-16 and turn every other key into something else.
    const QByteArray damaged("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0", 17);
    folder.setSettings(damaged);
    write("s", "x", "vv");
    QCOMPARE(folder.settings(), damaged);
    QCOMPARE(failures.writes.size(), 1);

    // A Windows-1252 name written into a UTF-16 file is converted on its own; the rest keeps its text.
    const QString text = QStringLiteral("[s]\r\nname=\u00e9t\u00e9\r\n");
    // The result is the FF FE mark followed by the string's 16-bit units as they are stored in
    // memory.
    auto utf16 = [](const QString& t) {
        return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    };
    folder.setSettings(utf16(text));
    // "caf\xe9" holds a single byte that is not valid UTF-8; the store converts the name as a
    // code-page byte into the UTF-16 text of the file.
    write("s", "caf\xe9", "1");
    QCOMPARE(folder.settings(), utf16(text + QStringLiteral("caf\u00e9=1\r\n")));
    QCOMPARE(read("s", "name"), "été");
    QCOMPARE(read("S", "CAFÉ"), "1");
}

void TestProfile::failingWriteInReadOnlyFolderIsReportedOnce()
{
    TestFolder folder;
    const QByteArray original = "[Entries]\r\ncombo1=0\r\n";
    QVERIFY(QDir(folder.path()).mkdir("ro"));
    const QString ro = folder.file("ro");
    folder.writeFile("ro/Settings.ini", original);
    // The parent folder stays searchable for the unprivileged child, while ro below becomes
    // read-only.
    QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(ro).constData(), 0555) == 0);
    const std::string roPath = ro.toStdString();

    // Both writes must fail with one report in total, and the read must still see "0"; other
    // return codes mark which check failed.
    const int code = runUnprivileged([roPath] {
        int failed = 0;
        std::string reason;
        const auto subscription = settings::onWriteFailure([&](const settings::ProfileFailure& f) {
            ++failed;
            reason = f.reason;
        });
        WriteINI("Entries", "combo1", "1", "Settings.ini", roPath);
        WriteINI("Entries", "combo1", "12", "Settings.ini", roPath);
        if (failed != 1 || reason.empty())
            return 1;
        // The program goes on, and reads still see the file as it is.
        return ReadINI("Entries", "combo1", "Settings.ini", 64, roPath) == "0" ? 0 : 2;
    });
    QCOMPARE(code, 0);
    // Neither the file nor the folder may have changed, and no temporary file may be left in ro.
    QCOMPARE(folder.readFile("ro/Settings.ini"), original);
    QCOMPARE(QDir(ro).entryList(QDir::Files | QDir::Hidden), QStringList{"Settings.ini"});
    // Making the folder writable again lets TestFolder remove it.
    QVERIFY(::chmod(QFile::encodeName(ro).constData(), 0755) == 0);
}

void TestProfile::killedWriteLeavesWholeFile()
{
    TestFolder folder;
    const std::string small(1000, 'a');
    const std::string large(400000, 'b');
    auto fileWith = [](const std::string& v) {
        return QByteArray("[Entries]\r\ncombo1=3\r\n[combo1]\r\nitem1=") + QByteArray::fromStdString(v) +
               QByteArray("\r\nitem2=kept\r\n");
    };
    const QByteArray versionA = fileWith(small), versionB = fileWith(large);
    folder.setSettings(versionA);

    // Each round forks a writer that writes forever, kills it with SIGKILL after 2000 + 1500·round
    // µs (2 ms in round 0 up to 18.5 ms in round 11), and checks the file.
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The loop never ends, so the kill is the only thing that stops the child; even values
            // of i write the large value and odd ones the small.
            for (int i = 0;; ++i)
                WriteINI("combo1", "item1", i % 2 ? small : large, "Settings.ini", "");
        }
        QVERIFY(pid > 0);
        ::usleep(static_cast<useconds_t>(2000 + round * 1500));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // The file must equal one of the two whole versions; any mix or truncation fails the
        // round.
        const QByteArray now = folder.settings();
        QVERIFY2(
            now == versionA || now == versionB,
            qPrintable(
                QStringLiteral("round %1: file of %2 bytes is neither version").arg(round).arg(now.size())));
    }
    // Whatever the killed writers left behind is gone once the store writes there again.
    write("combo1", "item2", "still kept");
    // System is added so that every kind of entry a killed writer may have left is listed.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"Settings.ini"});
}

void TestProfile::twoProcessesWritingDifferentKeysLoseNothing()
{
    TestFolder folder;
    folder.setSettings("[Entries]\r\ncombo1=0\r\n");
    constexpr int kKeys = 100;
    // Each child blocks reading go until every write end is closed, which lets both start writing
    // at the same moment.
    int go[2];
    QVERIFY(::pipe(go) == 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        if (writers[w] == 0) {
            // Each child closes its own copy of the write end, or its blocking read would never
            // see end-of-file.
            char byte;
            ::close(go[1]);
            (void)!::read(go[0], &byte, 1); // both start at once
            for (int k = 0; k < kKeys; ++k)
                write("Entries", (w ? "b" : "a") + std::to_string(k), std::to_string(k));
            ::_exit(0);
        }
        QVERIFY(writers[w] > 0);
    }
    ::close(go[0]);
    ::close(go[1]); // the end of the pipe starts both
    // Every child must exit normally with 0 after writing all 100 of its keys.
    for (pid_t pid : writers) {
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The cache is cleared so that the checks below read what is on disk now, not something this
    // process kept earlier.
    settings::clearProfileCache();
    QStringList lost;
    // All 200 keys, a0 to a99 and b0 to b99, must hold their own number; any that are missing are
    // named in the message.
    for (int w = 0; w < 2; ++w)
        for (int k = 0; k < kKeys; ++k)
            if (const std::string key = (w ? "b" : "a") + std::to_string(k);
                read("Entries", key) != std::to_string(k))
                lost << QString::fromStdString(key);
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(' ')));
    QCOMPARE(read("Entries", "combo1"), "0");
}

void TestProfile::subscriptionsReplaceAndReleaseOnlyTheirOwn()
{
    TestFolder folder;
    // A folder with the file's name makes every read and write fail.
    QVERIFY(QDir(folder.path()).mkdir("Settings.ini")); // every read and write fails
    int first = 0, second = 0;
    auto a = settings::onReadFailure([&first](const settings::ProfileFailure&) { ++first; });
    auto b = settings::onReadFailure([&second](const settings::ProfileFailure&) { ++second; });
    // Registering b makes a inactive, so only one read handler is active at a time.
    QVERIFY(!a.active() && b.active());
    QCOMPARE(read("A", "a"), "");
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
    { // destroying the replaced subscription leaves the newer one alone
        settings::FailureSubscription gone = std::move(a);
    }
    // Destroying the replaced a does not remove b, which still counts the failure.
    QCOMPARE(read("A", "a"), "");
    QCOMPARE(second, 2);
    // A move takes the registration along: moved becomes active and b is left inactive.
    settings::FailureSubscription moved = std::move(b);
    QVERIFY(moved.active() && !b.active());
    QCOMPARE(read("A", "a"), "");
    QCOMPARE(second, 3);
    // Assigning an empty subscription releases the handler, so the next failure reaches no one.
    moved = settings::FailureSubscription();
    QVERIFY(!moved.active());
    // Without a handler the read still yields "" and the program goes on.
    QCOMPARE(read("A", "a"), "");
    QCOMPARE(second, 3);

    // A new write handler hears about the next failure even while failures are being held back.
    int writes = 0;
    // w1 hears the first failure; the second is held back.
    auto w1 = settings::onWriteFailure([&writes](const settings::ProfileFailure&) { ++writes; });
    write("A", "a", "1");
    write("A", "a", "2");
    QCOMPARE(writes, 1);
    // w2 replaces w1. The next failure reaches w2 even though failures are being held back, and w1
    // is not called, so writes goes from 1 to 11.
    auto w2 = settings::onWriteFailure([&writes](const settings::ProfileFailure&) { writes += 10; });
    write("A", "a", "3");
    QCOMPARE(writes, 11);
}

void TestProfile::snapshotSeesOneVersionAndItsOwnWrites()
{
    TestFolder folder;
    Failures failures;
    TestFolder other; // a second file, missing when the scope begins
    const std::string otherFolder = other.stdPath();
    // other was created after folder, so the program folder is set back to folder for the reads
    // below that name no folder.
    settings::setProgramFolder(folder.stdPath());
    folder.setSettings("[A]\r\na=1\r\nb=1\r\n");
    {
        // While the snapshot lives, each file is read once and every later read in the scope uses
        // that version.
        const settings::ReadSnapshot snapshot;
        QCOMPARE(read("A", "a"), "1");
        // A file that was missing at its first read in the scope stays missing for the scope, even
        // after it is created.
        QCOMPARE(ReadINI("A", "a", "Settings.ini", 64, otherFolder), "");
        // Changed, and then even deleted, by another program while the boxes fill: the fill goes
        // on with the version it began with.
        folder.setSettings("[A]\r\na=2\r\nb=2\r\n");
        QCOMPARE(read("A", "b"), "1");
        other.setSettings("[A]\r\na=9\r\n");
        // other now exists on disk, but the snapshot still treats it as missing.
        QCOMPARE(ReadINI("A", "a", "Settings.ini", 64, otherFolder), "");
        {
            // A nested snapshot keeps the outer version instead of taking a new one.
            const settings::ReadSnapshot nested;
            QCOMPARE(read("A", "a"), "1");
        }
        QVERIFY(QFile::remove(folder.file("Settings.ini")));
        QCOMPARE(read("A", "a"), "1");

        // The store's own writes are seen at once; a write looks at the file as it is now, so it
        // neither resurrects the deleted file's keys nor loses another program's change.
        write("A", "c", "3");
        // The write starts from the file as it is now, which was deleted, so only c ends up in it.
        QCOMPARE(folder.settings(), QByteArray("[A]\r\nc=3\r\n"));
        QCOMPARE(read("A", "c"), "3");
        // After the write, reads in the scope see the written file, so a is gone.
        QCOMPARE(read("A", "a"), "");
        WriteINI("A", "b", "4", "Settings.ini", otherFolder);
        // The write read other's current content, so another program's a=9 survives, and the reads
        // after it see it.
        QCOMPARE(ReadINI("A", "a", "Settings.ini", 64, otherFolder), "9");
        QCOMPARE(ReadINI("A", "b", "Settings.ini", 64, otherFolder), "4");
    }
    // Outside the scope every read looks again.
    folder.setSettings("[A]\r\nc=5\r\n");
    // After the scope, each read looks at the file again.
    QCOMPARE(read("A", "c"), "5");
    folder.setSettings("[A]\r\nc=6\r\n");
    QCOMPARE(read("A", "c"), "6");
    QVERIFY(failures.reads.isEmpty() && failures.writes.isEmpty());
}

void TestProfile::snapshotReportsAFailedFileOnce()
{
    TestFolder folder;
    Failures failures;
    QVERIFY(QDir(folder.path()).mkdir("Settings.ini"));
    {
        // Within the scope the failed file is reported once, not once for each of the three reads.
        const settings::ReadSnapshot snapshot;
        for (const char* key : {"a", "b", "c"})
            QCOMPARE(read("A", key), "");
    }
    QCOMPARE(failures.reads.size(), 1);
    QCOMPARE(read("A", "a"), "");
    QCOMPARE(read("A", "b"), "");
    // Outside the scope each read reports again: 1 + 2 = 3.
    QCOMPARE(failures.reads.size(), 3);
}

// Runs the tests without creating any Qt application object.
QTEST_APPLESS_MAIN(TestProfile)
#include "test_profile.moc"
