// SPDX-License-Identifier: GPL-3.0-or-later
#include "wholefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config.h"
#include "fileio.h"
#include "profilestore.h"
#include "qtpath.h"
#include "textcase.h"

namespace brindle::config {

namespace {

// A view of the array's bytes without copying; it is valid only while the array lives unchanged.
std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Lines and the break after each of them: "\r\n", "\r" or "\n". There is always one line more
// than there are breaks (the last one may be empty).
void splitLines(std::string_view text, std::vector<std::string_view>& lines, std::vector<QByteArray>& breaks)
{
    // Example: "a\r\nb\n" gives lines "a", "b", "" and breaks "\r\n", "\n". The lines are views
    // into text, so text must outlive them.
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            return;
        }
        lines.push_back(text.substr(pos, end - pos));
        // A "\r" directly before "\n" forms one two-byte break; the bounds check keeps a final
        // "\r" from reading past the end.
        const std::size_t length =
            (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        breaks.emplace_back(text.data() + end, static_cast<qsizetype>(length));
        pos = end + length;
    }
}

// Windows-1252 for the characters it has, taken from the store's own decoding of each byte.
std::optional<QByteArray> toCodePage(QStringView line)
{
    // Built once, on first use: each byte 0x80 ... 0x9F that the store decodes to a single UTF-16
    // unit can be found again from that unit; any other byte gets no entry.
    static const QHash<char16_t, char> high = [] {
        QHash<char16_t, char> map;
        for (int b = 0x80; b < 0xA0; ++b) {
            const char byte = static_cast<char>(b);
            const QString decoded = QString::fromStdString(settings::toUtf8(std::string_view(&byte, 1)));
            if (decoded.size() == 1)
                map.insert(decoded[0].unicode(), byte);
        }
        return map;
    }();
    QByteArray out;
    out.reserve(line.size());
    for (QChar c : line) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
        } else if (auto it = high.constFind(u); it != high.constEnd()) {
            out.append(*it);
        } else {
            // One character outside the code page fails the whole line, which the caller then
            // writes as UTF-8.
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

WholeFile readWholeFile(const QString& path)
{
    WholeFile result;
    const std::string native = fileio::filePath(path);
    const fileio::StatResult st = fileio::statFile(native);
    if (st.status == fileio::StatStatus::Missing)
        return result;
    std::string bytes;
    fileio::Error error;
    // Something that is not a regular file, such as a folder, fails like a read error; the reason
    // is the stat's when it gave one, else the read's.
    if (st.status != fileio::StatStatus::Regular || !fileio::readWholeFile(native, bytes, error)) {
        result.state = FileState::Failed;
        result.error = QString::fromStdString(st.error.reason.empty() ? error.reason : st.error.reason);
        return result;
    }
    result.state = FileState::Read;
    result.bytes = QByteArray::fromStdString(bytes);
    return result;
}

bool replaceWholeFile(const QString& path, const QByteArray& bytes, QString& error)
{
    QString target = path;
    const QFileInfo info(path);
    // A link is replaced at its target so that it stays a link; when that target does not exist,
    // canonicalFilePath() is empty and the path the link names is used.
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        target = resolved.isEmpty() ? info.symLinkTarget() : resolved;
    }
    fileio::Error why;
    if (!fileio::replaceFileAtomically(fileio::filePath(target), view(bytes), why)) {
        error = QString::fromStdString(why.reason);
        return false;
    }
    return true;
}

namespace {

// The lock WriteINI takes around its read, change and rename of the settings file.
bool lockSettings(fileio::UpdateLock& lock, const QString& path, QString& error)
{
    fileio::Error why;
    if (lock.acquire(fileio::filePath(path), why))
        return true;
    error = QString::fromStdString(why.reason);
    return false;
}

} // namespace

bool replaceSettingsFile(const QByteArray& bytes, QString& error)
{
    const QString path = settingsFilePath();
    fileio::UpdateLock lock;
    if (!lockSettings(lock, path, error))
        return false;
    const bool replaced = replaceWholeFile(path, bytes, error);
    // The store's cache is cleared whatever the outcome, so its next read goes to the file.
    settings::clearProfileCache();
    return replaced;
}

SaveOutcome saveSettingsFile(const WholeFile& seen, const QByteArray& bytes, const QString& backupPath,
                             QString& error)
{
    const QString path = settingsFilePath();
    fileio::UpdateLock lock;
    if (!lockSettings(lock, path, error))
        return SaveOutcome::Failed;
    // Read again under the lock: what the caller saw may have been rewritten since.
    const WholeFile current = readWholeFile(path);
    // State and bytes must both match: a file that was missing and now exists counts as changed,
    // and so does any byte edited since.
    if (current.state != seen.state || current.bytes != seen.bytes)
        return SaveOutcome::Changed;
    // With no file there is nothing to back up; a failed backup returns before the settings file
    // is touched.
    if (current.state == FileState::Read && !replaceWholeFile(backupPath, current.bytes, error))
        return SaveOutcome::BackupFailed;
    const bool replaced = replaceWholeFile(path, bytes, error);
    settings::clearProfileCache();
    return replaced ? SaveOutcome::Saved : SaveOutcome::Failed;
}

QString unusableSettings(const QByteArray& bytes)
{
    // Room for the section and key the editor writes after a save or restore.
    constexpr std::uint64_t kFlagRoom = 256;
    // The limit keeps 256 bytes for the flag written after a save. Sizes are shown in MB of 2^20
    // bytes: 3,670,016 bytes shows as 3.5 in an English locale, while the shift cuts the limit to
    // whole MB.
    if (static_cast<std::uint64_t>(bytes.size()) > settings::kMaxProfileBytes - kFlagRoom)
        return QCoreApplication::translate("brindle::config",
                                           "It is %1 MB; a settings file may be at most %2 MB.")
            .arg(QLocale().toString(double(bytes.size()) / (1 << 20), 'f', 1))
            .arg((settings::kMaxProfileBytes - kFlagRoom) >> 20);
    const DecodedText decoded = decodeSettingsText(bytes);
    const bool utf16Mark = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // A mark with the encoding still Bytes means decodeSettingsText could not convert the rest as
    // UTF-16.
    if (utf16Mark && decoded.layout.encoding == TextLayout::Encoding::Bytes)
        return QCoreApplication::translate("brindle::config",
                                           "It begins like a UTF-16 text but is not valid UTF-16.");
    for (QChar c : decoded.text) {
        const char16_t u = c.unicode();
        // Tab, line feed, carriage return, form feed and vertical tab are allowed; any other code
        // below U+0020, NUL included, is refused and named in hex: 0x1B gives "U+001B".
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != u'\v')
            return QCoreApplication::translate("brindle::config",
                                               "It is not a text file: it holds the control character %1.")
                .arg(QStringLiteral("U+%1").arg(int(u), 4, 16, QLatin1Char('0')).toUpper());
    }
    return {};
}

DecodedText decodeSettingsText(const QByteArray& bytes)
{
    DecodedText result;
    TextLayout& layout = result.layout;
    std::string_view body = view(bytes);
    std::string utf16Text;
    // When conversion fails the encoding stays Bytes and the mark stays in the body, read as bytes
    // like the rest.
    if (body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF")) {
        const bool big = body[0] == '\xFE';
        if (settings::utf16ToUtf8(body.substr(2), big, utf16Text)) {
            layout.encoding = big ? TextLayout::Encoding::Utf16BE : TextLayout::Encoding::Utf16LE;
            body = utf16Text;
        }
    }
    // Only a byte file is checked for a UTF-8 mark; it is dropped from the text and remembered so
    // that encoding writes it again.
    if (layout.encoding == TextLayout::Encoding::Bytes && body.starts_with("\xEF\xBB\xBF")) {
        layout.utf8Mark = true;
        body.remove_prefix(3);
    }

    std::vector<std::string_view> lines;
    splitLines(body, lines, layout.breaks);
    std::string utf8;
    utf8.reserve(body.size() + body.size() / 8);
    bool anyUtf8 = false, anyCodePage = false;
    layout.lines.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        TextLayout::Line kind = TextLayout::Line::Ascii;
        if (i > 0)
            utf8 += '\n';
        if (settings::isAscii(line)) {
            utf8.append(line);
        } else if (layout.encoding != TextLayout::Encoding::Bytes || settings::isValidUtf8(line)) {
            kind = TextLayout::Line::Utf8;
            anyUtf8 = true;
            utf8.append(line);
        } else {
            kind = TextLayout::Line::CodePage;
            anyCodePage = true;
            utf8.append(settings::toUtf8(line));
        }
        layout.lines.push_back(kind);
    }
    // Only a file with code-page lines and no UTF-8 line writes its ASCII and new lines in the
    // code page; a mixed file writes them as UTF-8.
    layout.codePageFile = anyCodePage && !anyUtf8;
    result.text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return result;
}

QByteArray encodeSettingsText(const QString& text, const TextLayout& layout)
{
    // Breaks past those that were read repeat the file's first one, or "\r\n" when it had none.
    const QByteArray firstBreak = layout.breaks.empty() ? QByteArrayLiteral("\r\n") : layout.breaks.front();
    const bool bytes = layout.encoding == TextLayout::Encoding::Bytes;
    QByteArray body;
    body.reserve(text.size() + text.size() / 8);
    if (bytes && layout.utf8Mark)
        body.append("\xEF\xBB\xBF");

    std::size_t line = 0;
    qsizetype begin = 0;
    const qsizetype size = text.size();
    for (;;) {
        qsizetype end = begin;
        // A line ends at '\n', '\r' or U+2029; what is written after it is the break recorded for
        // that line index, not the one in the text: "a\nb" with breaks ["\r\n"] gives "a\r\nb".
        while (end < size && text[end] != u'\n' && text[end] != u'\r' &&
               text[end] != QChar::ParagraphSeparator)
            ++end;
        const QStringView content = QStringView(text).mid(begin, end - begin);
        const TextLayout::Line kind =
            line < layout.lines.size() ? layout.lines[line] : TextLayout::Line::Ascii;
        const bool codePage =
            kind == TextLayout::Line::CodePage || (kind == TextLayout::Line::Ascii && layout.codePageFile);
        std::optional<QByteArray> encoded;
        // Code page only for byte files; when toCodePage fails, the line goes out as UTF-8.
        if (bytes && codePage)
            encoded = toCodePage(content);
        body.append(encoded ? *encoded : content.toUtf8());
        // The last line gets no break, so a file that ended in a break ends in an empty line that
        // brings the break back.
        if (end == size)
            break;
        begin = end + ((text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n') ? 2 : 1);
        body.append(line < layout.breaks.size() ? layout.breaks[line] : firstBreak);
        ++line;
    }
    if (bytes)
        return body;
    // A UTF-16 file is built as UTF-8 first, then converted and given the mark of its byte order.
    const bool big = layout.encoding == TextLayout::Encoding::Utf16BE;
    QByteArray out = big ? QByteArrayLiteral("\xFE\xFF") : QByteArrayLiteral("\xFF\xFE");
    out.append(QByteArray::fromStdString(settings::utf8ToUtf16(view(body), big)));
    return out;
}

} // namespace brindle::config
