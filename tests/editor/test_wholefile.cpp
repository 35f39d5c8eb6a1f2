// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as one text: decoded as the store reads it, written back the same way, and
// replaced whole without a moment without a file.

#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>

#include "config.h"
#include "fileio.h"
#include "profilestore.h"
#include "testfolder.h"
#include "wholefile.h"

using namespace brindle;
using test::TestFolder;

namespace {

// Builds a UTF-16 file image: a byte-order mark, then each code unit of text in the chosen byte
// order.
QByteArray utf16(const QString& text, bool big)
{
    // FE FF marks big endian and FF FE marks little endian, so a decoder can tell the order from
    // the first two bytes alone.
    QByteArray out = big ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        // Example: '€' is unit 0x20AC, so hi is 0x20 and lo is 0xAC. Big endian appends 20 AC and
        // little endian appends AC 20.
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(big ? hi : lo).append(big ? lo : hi);
    }
    return out;
}

// Another process that takes the settings' update lock, says so through `ready`, keeps it a
// while and rewrites the file under it, as a WriteINI there would. Returns its pid.
pid_t writeFromAnotherProcess(const std::string& settingsPath, const std::string& bytes, int ready)
{
    // After fork the parent only returns the child's pid, and everything below runs in the child.
    // The child always leaves through _exit, so it skips the atexit handlers and the buffered
    // output it inherited from the test process. Exit code 0 means it wrote the file, 2 that the
    // lock was not taken, 3 that the signal was not sent and 4 that the write failed; the test
    // accepts only 0.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // The lock is taken on the settings path itself and stays held until _exit ends the process.
    // The 300 ms sleep below keeps it held long enough that the parent's own write must wait for
    // it.
    fileio::UpdateLock lock;
    fileio::Error error;
    if (!lock.acquire(settingsPath, error))
        ::_exit(2);
    // The byte goes down the pipe only once the lock is held, so the parent's blocking read cannot
    // return before the lock is taken.
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        ::_exit(3);
    ::usleep(300 * 1000);
    ::_exit(fileio::replaceFileAtomically(settingsPath, bytes, error) ? 0 : 4);
}

} // namespace

// QTest runs each private slot as a test. A slot ending in _data fills a table of rows, and the
// slot of the same name then runs once per row, reading its values through QFETCH.
class TestWholeFile : public QObject
{
    Q_OBJECT
private slots:
    void unchangedTextGivesBackTheBytes_data();
    void unchangedTextGivesBackTheBytes();
    void decodesAsTheStoreReads_data();
    void decodesAsTheStoreReads();
    void editedTextKeepsEncodingAndBreaks_data();
    void editedTextKeepsEncodingAndBreaks();
    void replaceKeepsTheOldFileOnFailure();
    void unusableSettingsAreNamed_data();
    void unusableSettingsAreNamed();
    void replaceWritesThroughALink();
    void replaceSettingsMakesTheStoreReadAgain();
    void readTellsMissingFromFailed();
    void writesWaitForAnotherProcessHoldingTheLock_data();
    void writesWaitForAnotherProcessHoldingTheLock();
    void saveWritesTheBackupFirst();
};

// Each row is a byte image that must survive a decode and a re-encode exactly. There are the
// fixture files and inline images for an empty file, a missing final break, mixed CR, LF and CR LF
// breaks, Windows-1252 bytes, UTF-8 and 1252 lines in one file, big-endian UTF-16, damaged UTF-16
// and a non-breaking space.
void TestWholeFile::unchangedTextGivesBackTheBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const char* name : {"bom-utf8.ini", "cr-only.ini", "lf-only.ini", "nul-ctrlz.ini", "odd-headers.ini",
                             "utf16le.ini", "windows.ini"})
        QTest::addRow("%s", name) << test::fixture(QString::fromLatin1(name));
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("no final break") << QByteArray("[A]\r\nk=v");
    QTest::addRow("mixed breaks") << QByteArray("[A]\r\nk=v\nj=w\rl=x\r\r\n\n");
    QTest::addRow("windows-1252") << QByteArray("[combo1]\r\nname=Caf\xe9 \x80\x81\x9f\r\n");
    QTest::addRow("utf-8 and 1252 lines") << QByteArray("[A]\r\nu=\xc3\xa9t\xc3\xa9\r\nc=\xe9t\xe9\r\n");
    QTest::addRow("utf-16 big endian") << utf16(QStringLiteral("[A]\r\nk=Stra\u00dfe \u20ac\r\n"), true);
    // The length 7 is given because the literal holds NUL bytes, and a plain char pointer would
    // end at the first one. Seven bytes after the two-byte mark leave half a code unit at the end.
    QTest::addRow("damaged utf-16") << QByteArray("\xFF\xFE[\0A\0]", 7);
    // The literal is split after \xa0 because a hex escape takes every hex digit that follows it.
    // Unsplit, "\xa0b" would be read as one escape instead of A0 followed by 'b'.
    QTest::addRow("non-breaking space") << QByteArray("[A]\r\nk=a\xc2\xa0"
                                                      "b\r\n");
}

// The layout from the decode, passed back to the encoder, must rebuild the input byte for byte. So
// the layout has to carry all that the text loses, such as the mark, the encoding and, for the
// mixed row, each break's own form.
void TestWholeFile::unchangedTextGivesBackTheBytes()
{
    QFETCH(QByteArray, bytes);
    const config::DecodedText decoded = config::decodeSettingsText(bytes);
    QCOMPARE(config::encodeSettingsText(decoded.text, decoded.layout), bytes);
}

// Each row pairs raw bytes with the text the store would see. The UTF-8 mark is dropped, every
// break becomes a single LF, and bytes that are not UTF-8 are read as Windows-1252.
void TestWholeFile::decodesAsTheStoreReads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("utf-8 mark") << QByteArray("\xEF\xBB\xBF[A]\r\nk=\xc3\xa9\r\n")
                                << QStringLiteral("[A]\nk=\u00e9\n");
    // In Windows-1252, byte 0x80 is € (U+20AC) and byte 0xE9 is é (U+00E9), so "k=\x80\xe9" reads
    // as "k=€é".
    QTest::addRow("windows-1252") << QByteArray("k=\x80\xe9\r\n") << QStringLiteral("k=\u20ac\u00e9\n");
    QTest::addRow("utf-16") << utf16(QStringLiteral("[A]\r\nk=\u20ac"), false)
                            << QStringLiteral("[A]\nk=\u20ac");
    // A lone CR and a lone LF both become LF, and no break is added after the last line.
    QTest::addRow("lone breaks") << QByteArray("a\rb\nc") << QStringLiteral("a\nb\nc");
}

void TestWholeFile::decodesAsTheStoreReads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(config::decodeSettingsText(bytes).text, text);
}

void TestWholeFile::editedTextKeepsEncodingAndBreaks_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QByteArray>("after");
    // The original used CR LF, so every LF of the edited text is written back as CR LF, the new
    // line's included.
    QTest::addRow("line added, CR LF") << QByteArray("[A]\r\nk=v\r\n") << QStringLiteral("[A]\nk=v\nn=w\n")
                                       << QByteArray("[A]\r\nk=v\r\nn=w\r\n");
    // The file had LF breaks and no final break, and the edited text without a final break comes
    // back the same way.
    QTest::addRow("line added, LF") << QByteArray("[A]\nk=v") << QStringLiteral("[A]\nk=v\nn=w")
                                    << QByteArray("[A]\nk=v\nn=w");
    QTest::addRow("1252 stays 1252") << QByteArray("[A]\r\nk=\xe9\r\n")
                                     << QStringLiteral("[A]\nk=\u00e9\u00e8\n")
                                     << QByteArray("[A]\r\nk=\xe9\xe8\r\n");
    // A file already in Windows-1252 keeps that encoding for new text: € is written as the single
    // byte 0x80, and the CR LF breaks stay as before.
    QTest::addRow("1252 file, new line") << QByteArray("k=\xe9\r\n") << QStringLiteral("k=\u00e9\nn=\u20ac\n")
                                         << QByteArray("k=\xe9\r\nn=\x80\r\n");
    // Ω (U+03A9) has no byte in Windows-1252, so the file is written as UTF-8 instead, giving CE
    // A9. The CR LF breaks are kept.
    QTest::addRow("beyond 1252 goes UTF-8")
        << QByteArray("k=\xe9\r\n") << QStringLiteral("k=\u03a9\n") << QByteArray("k=\xce\xa9\r\n");
    // A UTF-8 file stays UTF-8, so the new è is written as C3 A8.
    QTest::addRow("utf-8 file, new line")
        << QByteArray("k=\xc3\xa9\r\n") << QStringLiteral("k=\u00e9\nn=\u00e8\n")
        << QByteArray("k=\xc3\xa9\r\nn=\xc3\xa8\r\n");
    // A little-endian UTF-16 file is written back with its mark and its byte order, with € as AC
    // 20 and with its CR LF breaks.
    QTest::addRow("utf-16 stays utf-16")
        << utf16(QStringLiteral("k=v\r\n"), false) << QStringLiteral("k=\u20ac\nn=w\n")
        << utf16(QStringLiteral("k=\u20ac\r\nn=w\r\n"), false);
    // U+2029 in the edited text is written as the file's own CR LF break. The text has no final
    // break, so none is added.
    QTest::addRow("paragraph separator")
        << QByteArray("a\r\n") << QStringLiteral("a\u2029b") << QByteArray("a\r\nb");
}

void TestWholeFile::editedTextKeepsEncodingAndBreaks()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, edited);
    QFETCH(QByteArray, after);
    QCOMPARE(config::encodeSettingsText(edited, config::decodeSettingsText(before).layout), after);
}

// The test first replaces an existing file, then makes a replace fail on purpose where a folder
// stands in the file's place.
void TestWholeFile::replaceKeepsTheOldFileOnFailure()
{
    TestFolder folder;
    folder.writeFile("a.txt", "old");
    QString error;
    QVERIFY(config::replaceWholeFile(folder.file("a.txt"), "new", error));
    QCOMPARE(folder.readFile("a.txt"), QByteArray("new"));

    // A folder where the file should be cannot be replaced: a reason, and it stays.
    QVERIFY(QDir(folder.path()).mkdir("b.txt"));
    QVERIFY(!config::replaceWholeFile(folder.file("b.txt"), "new", error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(folder.file("b.txt")).isDir());
    // Hidden entries are listed too, so a dot-named temporary file left by the failed replace
    // would show up here.
    QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, (QStringList{"a.txt", "b.txt"})); // no temporary file left behind
}

// Settings.ini in the folder is a symbolic link to real/Settings.ini. Replacing the settings must
// leave the link a link and put the new bytes in the file it points to.
void TestWholeFile::replaceWritesThroughALink()
{
    TestFolder folder;
    QVERIFY(QDir(folder.path()).mkdir("real"));
    folder.writeFile("real/Settings.ini", "old");
    QVERIFY(QFile::link(folder.file("real/Settings.ini"), folder.file("Settings.ini")));
    QString error;
    QVERIFY(config::replaceSettingsFile("[A]\r\nk=v\r\n", error));
    QVERIFY(QFileInfo(folder.file("Settings.ini")).isSymLink());
    QCOMPARE(folder.readFile("real/Settings.ini"), QByteArray("[A]\r\nk=v\r\n"));
}

void TestWholeFile::replaceSettingsMakesTheStoreReadAgain()
{
    TestFolder folder;
    folder.setSettings("[A]\r\nk=one\r\n");
    // This read makes the store hold the file's contents before the replacement.
    QCOMPARE(config::read({"A", "k", 64}), QStringLiteral("one"));
    QString error;
    // Same size, same moment: only forgetting the cached copy shows the new value.
    QVERIFY(config::replaceSettingsFile("[A]\r\nk=two\r\n", error));
    QCOMPARE(config::read({"A", "k", 64}), QStringLiteral("two"));
}

// readWholeFile tells three cases apart. A missing path gives Missing, a folder gives Failed with
// a reason, and a real file gives Read with its bytes.
void TestWholeFile::readTellsMissingFromFailed()
{
    TestFolder folder;
    QCOMPARE(config::readWholeFile(folder.file("none")).state, config::FileState::Missing);
    QVERIFY(QDir(folder.path()).mkdir("dir"));
    const config::WholeFile dir = config::readWholeFile(folder.file("dir"));
    QCOMPARE(dir.state, config::FileState::Failed);
    QVERIFY(!dir.error.isEmpty());
    // The explicit length 3 keeps the NUL in the data, and the read must return all three bytes
    // rather than stop at it.
    folder.writeFile("f", QByteArray("a\0b", 3));
    const config::WholeFile f = config::readWholeFile(folder.file("f"));
    QCOMPARE(f.state, config::FileState::Read);
    QCOMPARE(f.bytes, QByteArray("a\0b", 3));
}

// unusableSettings gives an empty result exactly when the bytes can be used, so each row expects
// emptiness to match usable.
void TestWholeFile::unusableSettingsAreNamed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("usable");
    const qsizetype most = qsizetype(settings::kMaxProfileBytes) - 256; // room for the editor's flag
    // The limit is inclusive: exactly most bytes pass, and most + 1 bytes are refused.
    QTest::addRow("largest") << QByteArray(most, 'x') << true;
    QTest::addRow("one byte more") << QByteArray(most + 1, 'x') << false;
    QTest::addRow("empty") << QByteArray() << true;
    // A tab is accepted, and so are Windows-1252 and UTF-8 lines mixed in one file.
    QTest::addRow("tabs, Windows-1252, UTF-8") << QByteArray("[A]\r\nk=\ta\xe9\r\nm=\xc3\xa9\n") << true;
    QTest::addRow("UTF-16") << utf16(QStringLiteral("[A]\r\nk=v\r\n"), false) << true;
    // The big-endian mark is followed by unit DC00, a low surrogate with no high one before it,
    // and then one stray byte, so the text cannot be decoded.
    QTest::addRow("broken UTF-16") << QByteArray("\xFE\xFF\xDC\x00\x00", 5) << false;
    // The length 12 is given so the embedded NUL stays in the bytes, and a NUL makes the settings
    // unusable.
    QTest::addRow("NUL") << QByteArray("[A]\r\nk=a\0b\r\n", 12) << false;
    // ESC (0x1B) is a control character and is refused, unlike the tab in the row above.
    QTest::addRow("escape") << QByteArray("[A]\r\nk=\x1b[0m\r\n") << false;
}

void TestWholeFile::unusableSettingsAreNamed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, usable);
    QCOMPARE(config::unusableSettings(bytes).isEmpty(), usable);
}

void TestWholeFile::writesWaitForAnotherProcessHoldingTheLock_data()
{
    QTest::addColumn<bool>("save");      // the editor's Save, else its Restore
    QTest::addColumn<QString>("result"); // what the file holds afterwards: "theirs" or "mine"
    // The save had looked at the file before the other write: it must not write over it.
    QTest::addRow("save") << true << "theirs";
    // The restore replaces the file whatever it holds, but after the other write, not under it.
    QTest::addRow("restore") << false << "mine";
}

// The child takes the lock, signals, and writes theirs about 300 ms later. Meanwhile this process
// calls Save or Restore, which must wait for that lock and so acts only on the file as the child
// left it.
void TestWholeFile::writesWaitForAnotherProcessHoldingTheLock()
{
    QFETCH(bool, save);
    QFETCH(QString, result);
    TestFolder folder;
    const QByteArray before = "[A]\r\nk=before\r\n", theirs = "[A]\r\nk=theirs\r\n",
                     mine = "[A]\r\nk=mine\r\n";
    folder.setSettings(before);
    // seen is taken before the child starts, so it records the before bytes that the Save compares
    // the file against.
    const config::WholeFile seen = config::readWholeFile(config::settingsFilePath());
    int pipeEnds[2];
    QCOMPARE(::pipe(pipeEnds), 0);
    const pid_t other =
        writeFromAnotherProcess(config::settingsFilePath().toStdString(), theirs.toStdString(), pipeEnds[1]);
    QVERIFY(other > 0);
    char byte = 0;
    // The blocking read returns only after the child has written its byte, which it does only
    // while it holds the lock. Both pipe ends are closed afterwards because neither is used again.
    QCOMPARE(::read(pipeEnds[0], &byte, 1), ssize_t(1)); // the other process holds the lock now
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    QString error;
    if (save) {
        // The file no longer holds what seen recorded, so the Save reports Changed and writes
        // nothing, not even the backup.
        QCOMPARE(config::saveSettingsFile(seen, mine, folder.file("Settings.bak"), error),
                 config::SaveOutcome::Changed);
        QVERIFY(!QFile::exists(folder.file("Settings.bak")));
    } else {
        // The Restore does not compare, so once the lock is free it writes mine over theirs.
        QVERIFY2(config::replaceSettingsFile(mine, error), qPrintable(error));
    }
    int status = 0;
    // waitpid reaps the child. An exit status of 0 means the child took the lock, signalled and
    // replaced the file.
    QCOMPARE(::waitpid(other, &status, 0), other);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(folder.settings(), result == u"mine" ? mine : theirs);
}

// A Save whose snapshot still matches the file copies the old bytes to the backup path and only
// then writes the new ones. The store's next read sees the new value.
void TestWholeFile::saveWritesTheBackupFirst()
{
    TestFolder folder;
    folder.setSettings("[A]\r\nk=old\r\n");
    QString error;
    const config::WholeFile seen = config::readWholeFile(config::settingsFilePath());
    QCOMPARE(config::saveSettingsFile(seen, "[A]\r\nk=new\r\n", folder.file("Settings.bak"), error),
             config::SaveOutcome::Saved);
    QCOMPARE(folder.readFile("Settings.bak"), QByteArray("[A]\r\nk=old\r\n"));
    QCOMPARE(folder.settings(), QByteArray("[A]\r\nk=new\r\n"));
    QCOMPARE(config::read({"A", "k", 64}), QStringLiteral("new"));

    // A backup that cannot be written stops the save before the settings file is touched.
    QVERIFY(QDir(folder.path()).mkdir("Settings.bak.d"));
    // A fresh snapshot, taken after the first save, matches the file, so the outcome below can
    // only come from the backup.
    const config::WholeFile now = config::readWholeFile(config::settingsFilePath());
    QCOMPARE(config::saveSettingsFile(now, "[A]\r\nk=newer\r\n", folder.file("Settings.bak.d"), error),
             config::SaveOutcome::BackupFailed);
    QVERIFY(!error.isEmpty());
    QCOMPARE(folder.settings(), QByteArray("[A]\r\nk=new\r\n"));
}

QTEST_MAIN(TestWholeFile)
#include "test_wholefile.moc"
