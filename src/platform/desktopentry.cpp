#include "desktopentry.h"

#include <QDir>
#include <QFileInfo>

namespace brindle {

namespace {

// Undoes the string escapes of a desktop file value.
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        // Any other escaped character stands for itself, so a doubled backslash gives one
        // backslash.
        default:
            out += next;
        }
    }
    return out;
}

QStringList listValue(const QString& value)
{
    // Lists end with a semicolon, so empty parts are dropped: "Network;WebBrowser;" gives two
    // items.
    return value.split(u';', Qt::SkipEmptyParts);
}

// Splits an Exec line: blanks separate, double quotes group, and inside quotes a backslash
// escapes the next character. nullopt for an unclosed quote.
std::optional<QStringList> splitExec(const QString& exec)
{
    QStringList words;
    QString word;
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        // Inside quotes, a backslash takes the next character literally, so an escaped quote does
        // not close the quoting.
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size())
                word += exec[++i];
            else if (c == u'"')
                quoted = false;
            else
                word += c;
        } else if (c == u'"') {
            // A quote starts a word even when nothing follows, so a bare "" becomes an empty
            // argument.
            quoted = inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}

} // namespace

bool DesktopEntry::isWebBrowser() const
{
    // A WebBrowser category, or a claim on http, https or HTML, marks the entry as a browser.
    if (categories.contains(QStringLiteral("WebBrowser")))
        return true;
    for (const QString& m : mimeTypes)
        if (m == u"x-scheme-handler/http" || m == u"x-scheme-handler/https" || m == u"text/html")
            return true;
    return false;
}

std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& text)
{
    DesktopEntry entry;
    QString group;
    // Parsed line by line: blank lines and comments are skipped, a bracketed line sets the group,
    // and only exact keys count. A localized key such as Name[de] is therefore not "Name" and is
    // ignored.
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        if (group == u"Desktop Entry") {
            if (key == u"Name")
                entry.name = value;
            else if (key == u"Exec")
                entry.exec = value;
            else if (key == u"Categories")
                entry.categories = listValue(value);
            else if (key == u"MimeType")
                entry.mimeTypes = listValue(value);
            else if (key == u"Terminal")
                entry.terminal = value == u"true";
        } else if (group == u"Desktop Action new-window" && key == u"Exec") {
            entry.newWindowExec = value;
        }
    }
    // Without Exec there is nothing to start, so the whole parse fails.
    if (entry.exec.isEmpty())
        return std::nullopt;
    return entry;
}

QStringList expandExec(const QString& exec, const QString& address)
{
    const std::optional<QStringList> words = splitExec(exec);
    // An unclosed quote or an empty Exec gives an empty list, which ftpPrograms treats as
    // unusable.
    if (!words || words->isEmpty())
        return {};
    QStringList out;
    bool placed = false;
    for (const QString& word : *words) {
        // %u or %U as a whole word becomes the address; %f or %F means the program takes only
        // local files, so no command is made.
        if (word == u"%u" || word == u"%U") {
            out << address;
            placed = true;
            continue;
        }
        if (word == u"%f" || word == u"%F")
            return {}; // wants local files: it cannot take an address
        // Any other lone code, such as %i or %c, is dropped.
        if (word.size() == 2 && word.startsWith(u'%') && word != u"%%")
            continue; // icon, name, location and the deprecated codes add nothing here
        QString arg;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] == u'%' && i + 1 < word.size()) {
                const QChar code = word[++i];
                if (code == u'%')
                    arg += u'%';
                else if (code == u'u' || code == u'U') {
                    arg += address;
                    placed = true;
                }
                continue;
            }
            arg += word[i];
        }
        out << arg;
    }
    // Without a field code the address is appended: an Exec of "filezilla" gives {"filezilla",
    // address}.
    if (!placed)
        out << address;
    return out;
}

QList<ProgramChoice> ftpPrograms(const QString& address, const FtpLookups& lookups)
{
    QList<ProgramChoice> out;
    // The default handler is used only when it parses, is not a browser and does not need a
    // terminal.
    if (const std::optional<DesktopEntry> entry = parseDesktopEntry(lookups.defaultHandler);
        entry && !entry->isWebBrowser() && !entry->terminal) {
        const QStringList words = expandExec(entry->exec, address);
        if (!words.isEmpty()) {
            // The first word is resolved through findExecutable; the entry's Name labels the
            // choice, with that first word as the fallback.
            const QString program = lookups.findExecutable(words.front());
            if (!program.isEmpty())
                out << ProgramChoice{program, words.mid(1),
                                     entry->name.isEmpty() ? words.front() : entry->name};
        }
    }

    struct Known
    {
        const char* program;
        QStringList before; // arguments before the address
        bool needsGvfs;     // GIO file managers mount ftp:// only with gvfs's FTP backend
        const char* name;
    };
    const Known known[] = {
        {"filezilla", {}, false, "FileZilla"},
        {"kioclient5", {QStringLiteral("exec")}, false, "KDE"},
        {"kioclient", {QStringLiteral("exec")}, false, "KDE"},
        {"dolphin", {QStringLiteral("--new-window")}, false, "Dolphin"},
        {"nautilus", {QStringLiteral("--new-window")}, true, "Files"},
        {"nemo", {}, true, "Nemo"},
        {"caja", {}, true, "Caja"},
        {"thunar", {}, true, "Thunar"},
        {"pcmanfm", {}, true, "PCManFM"},
    };
    // Checked once; if the file is missing, every program marked needsGvfs is skipped.
    const bool gvfsFtp = lookups.fileExists(QStringLiteral("/usr/share/gvfs/mounts/ftp.mount"));
    for (const Known& k : known) {
        if (k.needsGvfs && !gvfsFtp)
            continue;
        const QString program = lookups.findExecutable(QString::fromLatin1(k.program));
        if (program.isEmpty())
            continue;
        bool already = false;
        // Skips a known program whose file name matches one already offered, such as the default
        // handler. File names are compared without folders, so /usr/bin/filezilla and
        // /usr/local/bin/filezilla count as one.
        for (const ProgramChoice& c : std::as_const(out))
            already = already || QFileInfo(c.program).fileName() == QFileInfo(program).fileName();
        if (!already)
            out << ProgramChoice{program, k.before + QStringList{address}, QString::fromLatin1(k.name)};
    }
    return out;
}

} // namespace brindle
