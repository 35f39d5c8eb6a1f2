// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>

#include "commandline.h"
#include "wine.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace brindle {

namespace {

bool isBlank(QChar c)
{
    // Only space and tab count as blanks; line breaks are ordinary characters here.
    return c == u' ' || c == u'\t';
}

bool isFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Windows tries a name without an extension also with ".exe" appended.
QString existingProgram(const QString& candidate)
{
    // Tries, in order, the name as a file, the name plus ".exe" when it has no extension, and then
    // a PATH search for a bare name without a slash. Returns empty when none of these matches.
    if (isFile(candidate))
        return candidate;
    if (QFileInfo(candidate).suffix().isEmpty() && isFile(candidate + QStringLiteral(".exe")))
        return candidate + QStringLiteral(".exe");
    if (!candidate.contains(u'/')) {
        const QString found = QStandardPaths::findExecutable(candidate);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString quoted(const QString& s)
{
    // Wraps the name in curly double quotes for messages.
    return QStringLiteral("\u201C%1\u201D").arg(s);
}

struct Split
{
    QString program;
    QString rest;
    QStringList tried;
};

// Finds the program at the start of the command line: the quoted part when it begins with a
// quote, otherwise the shortest blank-ended prefix that names an existing file.
Split splitProgram(const QString& line)
{
    Split s;
    // An unclosed quote takes the whole rest of the line as the program name and leaves no
    // arguments; otherwise the text after the closing quote becomes the arguments.
    if (line.startsWith(u'"')) {
        const qsizetype close = line.indexOf(u'"', 1);
        const QString name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
        s.tried << name;
        s.program = existingProgram(name);
        s.rest = close < 0 ? QString() : line.mid(close + 1);
        return s;
    }
    // The whole line, when it is an existing file, is taken before any splitting, so a path with
    // blanks and no arguments needs no search.
    if (isFile(line)) {
        s.program = line;
        return s;
    }
    // i runs up to line.size() inclusive, so the full line is tried last. For "/opt/My App/run.sh
    // -x", "/opt/My" is tried first, then "/opt/My App/run.sh", which exists, leaving " -x" as the
    // rest.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i < line.size() && !isBlank(line[i]))
            continue;
        if (i > 0 && isBlank(line[i - 1]))
            continue; // only the first blank of a run ends a prefix
        const QString candidate = line.left(i);
        s.tried << candidate;
        s.program = existingProgram(candidate);
        if (!s.program.isEmpty()) {
            s.rest = line.mid(i);
            return s;
        }
    }
    return s;
}

// The interpreter line of a script: the program and its one optional argument.
QStringList shebang(const QByteArray& head)
{
    // Skips "#!" and keeps only the first line, trimmed: "#!/usr/bin/env python3\n" gives
    // {"/usr/bin/env", "python3"}. Everything after the first blank forms one argument.
    QByteArray line = head.mid(2);
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    line = line.trimmed();
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0)
        return {QString::fromLocal8Bit(line)};
    return {QString::fromLocal8Bit(line.left(blank)), QString::fromLocal8Bit(line.mid(blank + 1).trimmed())};
}

} // namespace

QStringList splitWindowsArguments(const QString& text)
{
    QStringList args;
    QString current;
    bool inArg = false, inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        // A run of n backslashes gives n/2 backslashes before a quote, and an odd run also makes
        // that quote literal; elsewhere all n are kept. Three backslashes and a quote give one
        // backslash and a quote; two give one backslash, and the quote then toggles quoting.
        if (c == u'\\') {
            qsizetype n = 0;
            while (i < text.size() && text[i] == u'\\')
                ++n, ++i;
            inArg = true;
            const bool beforeQuote = i < text.size() && text[i] == u'"';
            current += QString(beforeQuote ? n / 2 : n, u'\\');
            if (!beforeQuote || n % 2) {
                if (beforeQuote)
                    current += u'"'; // an odd backslash escapes the quote
                else
                    --i;
                continue;
            }
            c = text[i]; // the quote after an even run is an ordinary quote
        }
        if (c == u'"') {
            if (inQuotes && i + 1 < text.size() && text[i + 1] == u'"') {
                current += u'"'; // "" inside quotes is a literal quote
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            inArg = true;
        } else if (isBlank(c) && !inQuotes) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args << current;
    return args;
}

LaunchPlan planLaunch(const QString& commandLine, const QString& wine)
{
    LaunchPlan plan;
    QString line = commandLine;
    // Only spaces and tabs are trimmed, matching the blanks that splitProgram looks for.
    while (!line.isEmpty() && isBlank(line.front()))
        line.remove(0, 1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    if (line.isEmpty()) {
        plan.problem = QCoreApplication::translate(
            "brindle::LaunchPlan", "This link has no command line, so there is no program to start.\n\n"
                                   "Set its program again in Setup.");
        return plan;
    }

    const Split split = splitProgram(line);
    if (split.program.isEmpty()) {
        // When no program is found, a line naming a folder gets its own message, ahead of the
        // general list of tried names.
        if (QFileInfo(line).isDir()) {
            plan.problem =
                QCoreApplication::translate("brindle::LaunchPlan", "%1 is a folder, not a program.")
                    .arg(quoted(line));
            return plan;
        }
        plan.problem = QCoreApplication::translate(
                           "brindle::LaunchPlan",
                           "The program of this link could not be found.\n\nCommand line: %1\n\nTried:\n%2")
                           .arg(line, split.tried.join(u'\n'));
        return plan;
    }

    // Only the text after the program is split by Windows rules; the program path is kept exactly
    // as found.
    return planProgram(split.program, splitWindowsArguments(split.rest), wine);
}

LaunchPlan planProgram(const QString& program, const QStringList& args, const QString& wine)
{
    LaunchPlan plan;
    const QFileInfo info(program);
    const QString path = info.absoluteFilePath();
    // The program starts in its own folder, which matters for programs that load files relative to
    // themselves.
    plan.workingDirectory = info.absolutePath();
    if (info.isDir()) {
        plan.problem = QCoreApplication::translate("brindle::LaunchPlan", "%1 is a folder, not a program.")
                           .arg(quoted(path));
        return plan;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        plan.problem =
            QCoreApplication::translate("brindle::LaunchPlan", "The program %1 could not be opened: %2")
                .arg(quoted(path), file.errorString());
        return plan;
    }
    // Only the first 256 bytes are read, so an interpreter line longer than that is cut short.
    const QByteArray head = file.read(256);

    // "MZ" starts a Windows executable. This test comes before the executable-bit test, so such a
    // file goes through wine even when it is marked executable, with its path as wine's first
    // argument.
    if (head.startsWith("MZ") && !runsWindowsPrograms()) {
        if (wine.isEmpty()) {
            plan.problem = QCoreApplication::translate(
                               "brindle::LaunchPlan",
                               "%1 is a Windows program. Brindle starts Windows programs through Wine, "
                               "which is not installed.\n\nInstall Wine (for example: sudo apt install "
                               "wine) and pick the entry again.")
                               .arg(quoted(path));
            return plan;
        }
        plan.program = wine;
        plan.arguments = QStringList{path} + args;
        return plan;
    }
    if (info.isExecutable()) {
        plan.program = path;
        plan.arguments = args;
        return plan;
    }
    if (head.startsWith("#!")) {
        // A script that lost its executable bit still says how to run it.
        const QStringList interpreter = shebang(head);
        // shebang always returns at least one element, so front() has something to return even for
        // an empty "#!" line.
        plan.program = interpreter.front();
        plan.arguments = interpreter.mid(1) + QStringList{path} + args;
        return plan;
    }
    plan.problem = QCoreApplication::translate(
                       "brindle::LaunchPlan",
                       "%1 is not a program that can be started: it is neither marked as executable "
                       "nor a Windows program.")
                       .arg(quoted(path));
    return plan;
}

} // namespace brindle
