// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings file handled as one text, for the settings file editor: read whole, shown decoded
// as the store decodes it, written back in its own encoding and line breaks, and replaced only
// through the store's own temporary-file-and-rename path.

#include <QByteArray>
#include <QString>
#include <vector>

namespace brindle::config {

enum class FileState
{
    Read,
    Missing,
    Failed
};

struct WholeFile
{
    FileState state = FileState::Missing;
    QByteArray bytes;
    QString error; // why, when Failed
};

// Reads a whole file (following a symbolic link).
WholeFile readWholeFile(const QString& path);

// Replaces the file with `bytes`: a temporary file beside it, flushed to disk, renamed over it,
// so that at every moment either the old or the new file is there. A symbolic link stays a link
// and its target is replaced. False with a reason when the file was left as it was.
bool replaceWholeFile(const QString& path, const QByteArray& bytes, QString& error);

// The same for Settings.ini, under the update lock that every settings write takes, so that no
// write from this or another process is lost between its look at the file and its rename. The
// store then forgets what it had read of the file.
bool replaceSettingsFile(const QByteArray& bytes, QString& error);

enum class SaveOutcome
{
    Saved,
    Changed,      // the file no longer is what the caller saw: nothing was written
    BackupFailed, // the backup copy could not be written: nothing else was
    Failed        // the settings file was left as it was
};

// The editor's save: under the same update lock, Settings.ini must still be what the caller saw
// (`seen`); then it goes to `backupPath` whole (when there is a file) and `bytes` take its place.
// Nothing another program writes can come between that look and the replacement.
SaveOutcome saveSettingsFile(const WholeFile& seen, const QByteArray& bytes, const QString& backupPath,
                             QString& error);

// Why Brindle could not use these bytes as its settings file, or "" when it can: larger than
// the store reads (with room left for the editor's flag), or not text at all (a NUL or another
// control character that no settings text holds, or a UTF-16 mark before bytes that are not
// UTF-16).
QString unusableSettings(const QByteArray& bytes);

// How a settings file's bytes became text, so that the text goes back the same way.
struct TextLayout
{
    enum class Encoding
    {
        Bytes, // UTF-8, or Windows-1252 line by line where a line is not UTF-8
        Utf16LE,
        Utf16BE
    };
    Encoding encoding = Encoding::Bytes;
    bool utf8Mark = false;
    // How line i was read: plain ASCII, UTF-8, or Windows-1252 because it was not UTF-8.
    enum class Line : unsigned char
    {
        Ascii,
        Utf8,
        CodePage
    };
    std::vector<QByteArray> breaks; // the line break after each line, in order
    std::vector<Line> lines;
    bool codePageFile = false; // ASCII and new lines take Windows-1252 too (a file without UTF-8)
};

struct DecodedText
{
    QString text; // lines joined with '\n'
    TextLayout layout;
};

// Decodes as the store reads: a UTF-16 file by its byte-order mark, otherwise UTF-8 with the
// Windows-1252 fallback for what is not UTF-8; a UTF-8 byte-order mark is not part of the text.
DecodedText decodeSettingsText(const QByteArray& bytes);

// The text ('\n', '\r', "\r\n" or U+2029 between lines) as bytes of the same encoding, with the
// same line break after line i as before and the file's first kind of break after new lines.
// An unchanged text gives back the very bytes it was decoded from.
QByteArray encodeSettingsText(const QString& text, const TextLayout& layout);

} // namespace brindle::config
