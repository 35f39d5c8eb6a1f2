// SPDX-License-Identifier: GPL-3.0-or-later
// Turning stored command lines into programs to run: Windows argument splitting, and finding
// the program in a line whose path holds unquoted blanks, on real files.

#include <QTest>

#include "commandline.h"
#include "programfolder.h"

using namespace brindle;
using brindle::test::ProgramFolder;

// Three data-driven pairs: splitting checks splitWindowsArguments on its own, while plans and
// problems build real files with ProgramFolder and run planLaunch on a line whose "{root}" is
// expanded to the temporary folder. The last slot builds its files by hand to check which prefix
// is picked.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void splitting_data();
    void splitting();
    void plans_data();
    void plans();
    void problems_data();
    void problems();
    void shortestExistingPrefixWins();
};

void TestCommandLine::splitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("args");

    // Empty and blank-only text both give an empty list, not one empty argument. Compare the row
    // "only an empty quoted argument", where a pair of quotes does give one empty string.
    QTest::addRow("empty") << "" << QStringList{};
    QTest::addRow("blanks only") << " \t  " << QStringList{};
    QTest::addRow("runs of blanks and tabs") << "  a   b\t\tc \t" << QStringList{"a", "b", "c"};
    QTest::addRow("quotes group and vanish") << "\"a b\" c" << QStringList{"a b", "c"};
    // Quotes only switch grouping on and off and do not end a word, so x, the quoted "a b" and y
    // join into the single argument "xa by".
    QTest::addRow("quotes inside a word") << "x\"a b\"y z" << QStringList{"xa by", "z"};
    QTest::addRow("quoted Windows path")
        << "\"C:\\Program Files\\x.exe\" -v" << QStringList{"C:\\Program Files\\x.exe", "-v"};
    // Backslashes matter only when a run of them ends at a quote. Here the doubled backslash in
    // the middle, the single one ending the first word (a blank follows it) and the pair opening
    // the second word all stay as written.
    QTest::addRow("backslashes not before a quote are literal")
        << "C:\\dir\\\\sub\\ \\\\server\\share" << QStringList{"C:\\dir\\\\sub\\", "\\\\server\\share"};
    // A run of 2n backslashes before a quote gives n backslashes and the quote toggles quoting.
    // The two before the closing quote become one, so the argument ends in a single backslash and
    // " next" is a new argument.
    QTest::addRow("trailing backslash doubled before closing quote")
        << "\"C:\\Program Files\\\\\" next" << QStringList{"C:\\Program Files\\", "next"};
    // An odd run (2n+1, here n=0) gives n backslashes and a literal quote, so quoting stays open
    // and swallows the blank and "next" into the same argument.
    QTest::addRow("single backslash before closing quote escapes it")
        << "\"C:\\dir\\\" next" << QStringList{"C:\\dir\" next"};
    QTest::addRow("one backslash, literal quote") << "a\\\"b" << QStringList{"a\"b"};
    // Three backslashes before a quote is 2n+1 with n=1: one backslash plus a literal quote,
    // giving a\"b, and the blank still separates c.
    QTest::addRow("three backslashes, one backslash and a literal quote")
        << "a\\\\\\\"b c" << QStringList{"a\\\"b", "c"};
    QTest::addRow("four backslashes, two backslashes and quoting toggles")
        << "\"a\\\\\\\\\" b" << QStringList{"a\\\\", "b"};
    // Two backslashes become one, and the quote after them opens quoting. The blank in "b c" is
    // then kept and the final quote closes it, giving a\b c.
    QTest::addRow("two backslashes open quoting") << "a\\\\\"b c\"" << QStringList{"a\\b c"};
    QTest::addRow("escaped quotes inside quotes") << "\"say \\\"hi\\\"\" x" << QStringList{"say \"hi\"", "x"};
    QTest::addRow("empty quoted argument") << "a \"\" b" << QStringList{"a", "", "b"};
    QTest::addRow("only an empty quoted argument") << "\"\"" << QStringList{""};
    // Inside quotes a doubled quote gives one literal quote and quoting stays on, so "a""b c" is
    // the single argument a"b c.
    QTest::addRow("doubled quote inside quotes is a literal quote")
        << "\"a\"\"b c\" d" << QStringList{"a\"b c", "d"};
    // The two backslashes halve to one, and the following doubled quote inside quotes then adds a
    // literal quote, giving a\"b c.
    QTest::addRow("doubled quote after even backslashes inside quotes")
        << "\"a\\\\\"\"b c\"" << QStringList{"a\\\"b c"};
    // Outside quotes the pair opens and at once closes quoting and adds no character, so a""b is
    // ab.
    QTest::addRow("doubled quote outside quotes is nothing") << "a\"\"b c" << QStringList{"ab", "c"};
    QTest::addRow("unclosed quote runs to the end") << "x \"a  b" << QStringList{"x", "a  b"};
    QTest::addRow("blanks and tabs kept inside quotes") << "\" a\t b \"" << QStringList{" a\t b "};
    // With no quote after them, the trailing backslashes are literal and both remain.
    QTest::addRow("trailing backslashes at the end") << "a\\\\" << QStringList{"a\\\\"};
}

void TestCommandLine::splitting()
{
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    // QStringList equality also compares the count, so a stray extra or missing empty argument
    // fails the row.
    QCOMPARE(splitWindowsArguments(text), args);
}

// Rows name files to create and the plan expected; "{root}" stands for the temporary folder.
void TestCommandLine::plans_data()
{
    // Each entry is "kind:relative path" handed to ProgramFolder::make; the part before the colon
    // chooses what that helper creates.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("commandLine");
    // Path given to planLaunch as the Wine program; an empty string means none is available.
    QTest::addColumn<QString>("wine");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("workingDirectory");

    const QString script = QStringLiteral("{root}/My Tools/run me.sh");
    const QString tools = QStringLiteral("{root}/My Tools");
    const QString wine = QStringLiteral("/opt/wine/bin/wine");

    // Unquoted, the program is found by trying blank-ended prefixes against real files.
    // "{root}/My" names nothing, so the search moves on until ".../run me.sh" exists, and the
    // working directory becomes the script's folder.
    QTest::addRow("unquoted path with blanks, no arguments")
        << QStringList{"sh:My Tools/run me.sh"} << script << "" << script << QStringList{} << tools;
    QTest::addRow("unquoted path with blanks and arguments")
        << QStringList{"sh:My Tools/run me.sh"} << script + " -x \"two words\"  C:\\dir\\"
        << "" << script << QStringList{"-x", "two words", "C:\\dir\\"} << tools;
    // A tab ends a prefix just as a blank does.
    QTest::addRow("tab ends the program too") << QStringList{"sh:My Tools/run me.sh"} << script + "\ta\tb"
                                              << "" << script << QStringList{"a", "b"} << tools;
    QTest::addRow("blanks around the line are dropped")
        << QStringList{"sh:My Tools/run me.sh"} << " \t" + script + " a  "
        << "" << script << QStringList{"a"} << tools;
    // Both the script and a file named with " --fast" exist. Because the whole line names a file,
    // that file wins over the shorter prefix and gets no arguments.
    QTest::addRow("whole line naming a file runs without arguments")
        << QStringList{"sh:My Tools/run me.sh", "sh:My Tools/run me.sh --fast"} << script + " --fast"
        << "" << script + " --fast" << QStringList{} << tools;
    // "{root}/My" exists but is a folder, so that prefix does not count as the program and the
    // search continues to the script.
    QTest::addRow("folder named like a shorter prefix is passed over")
        << QStringList{"dir:My", "sh:My Tools/run me.sh"} << script + " a"
        << "" << script << QStringList{"a"} << tools;
    // A leading quote marks where the program ends, so its blanks need no file search; the rest
    // splits into a and "b c".
    QTest::addRow("quoted program with arguments")
        << QStringList{"sh:My Tools/run me.sh"} << "\"" + script + "\" a \"b c\""
        << "" << script << QStringList{"a", "b c"} << tools;
    // With no closing quote, the program runs to the end of the line and there are no arguments.
    QTest::addRow("quoted program without closing quote")
        << QStringList{"sh:My Tools/run me.sh"} << "\"" + script << "" << script << QStringList{} << tools;
    // An elf file runs directly despite its .exe name, even though a Wine path is supplied.
    QTest::addRow("Linux program named .exe runs directly")
        << QStringList{"elf:Some Dir/tool.exe"} << "{root}/Some Dir/tool.exe --help" << wine
        << "{root}/Some Dir/tool.exe" << QStringList{"--help"} << "{root}/Some Dir";
    // For an mz file, Wine becomes the program and the file path its first argument. The working
    // directory is still the file's folder, not Wine's.
    QTest::addRow("Windows program through Wine")
        << QStringList{"mz:Game Files/setup.exe"} << "{root}/Game Files/setup.exe /S \"D:\\My Maps\"" << wine
        << wine << QStringList{"{root}/Game Files/setup.exe", "/S", "D:\\My Maps"} << "{root}/Game Files";
    // The .dat name does not stop the mz file from going through Wine; the kind decides, not the
    // extension.
    QTest::addRow("Windows program whatever its name")
        << QStringList{"mz:Game Files/patcher.dat"} << "{root}/Game Files/patcher.dat" << wine << wine
        << QStringList{"{root}/Game Files/patcher.dat"} << "{root}/Game Files";
    QTest::addRow("Windows program marked executable still through Wine")
        << QStringList{"mz-exec:Game Files/setup.exe"} << "{root}/Game Files/setup.exe" << wine << wine
        << QStringList{"{root}/Game Files/setup.exe"} << "{root}/Game Files";
    // With no executable bit, the script runs through the interpreter (here /bin/sh), and the
    // script path is placed before the line's own arguments.
    QTest::addRow("script without executable bit through its interpreter")
        << QStringList{"sh-noexec:My Tools/setup.sh"} << "{root}/My Tools/setup.sh one \"two three\""
        << ""
        << "/bin/sh" << QStringList{"{root}/My Tools/setup.sh", "one", "two three"} << tools;
    // An interpreter line with an argument keeps that argument ("bash") between the interpreter
    // and the script path.
    QTest::addRow("interpreter line with its own argument")
        << QStringList{"env-noexec:My Tools/build it"} << "{root}/My Tools/build it x"
        << ""
        << "/usr/bin/env" << QStringList{"bash", "{root}/My Tools/build it", "x"} << tools;
}

void TestCommandLine::plans()
{
    QFETCH(QStringList, files);
    QFETCH(QString, commandLine);
    QFETCH(QString, wine);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, workingDirectory);

    ProgramFolder folder;
    folder.make(files);
    // {root} is expanded in the expected program, arguments and directory too, so they compare
    // with the real temporary paths.
    const LaunchPlan plan = planLaunch(folder.expand(commandLine), wine);
    QVERIFY2(plan.ok(), qPrintable(plan.problem));
    QCOMPARE(plan.program, folder.expand(program));
    QCOMPARE(plan.arguments, folder.expand(arguments));
    QCOMPARE(plan.workingDirectory, folder.expand(workingDirectory));
}

void TestCommandLine::problems_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("wine");
    QTest::addColumn<QStringList>("named"); // what the problem text must mention
    QTest::addColumn<QStringList>("tried"); // candidates it must list, one a line

    // Empty and blank lines must fail with some problem text, but no candidate list is required of
    // them.
    QTest::addRow("empty line") << QStringList{} << ""
                                << "" << QStringList{} << QStringList{};
    QTest::addRow("blank line") << QStringList{} << " \t "
                                << "" << QStringList{} << QStringList{};
    // Only the folder "{root}/No Such" exists. The prefixes ending at each blank, plus the whole
    // line, must each appear on a line of their own in the problem.
    QTest::addRow("nothing exists: every prefix tried")
        << QStringList{"dir:No Such"} << "{root}/No Such/prog arg"
        << "" << QStringList{} << QStringList{"{root}/No", "{root}/No Such/prog", "{root}/No Such/prog arg"};
    // For a quoted program, the quoted path is the candidate that must be listed.
    QTest::addRow("quoted program missing") << QStringList{} << "\"{root}/Gone Dir/x.exe\" a"
                                            << "" << QStringList{} << QStringList{"{root}/Gone Dir/x.exe"};
    // The message must close the quoted path with a right double quotation mark and then state
    // that it is a folder.
    QTest::addRow("folder is no program")
        << QStringList{"dir:My Tools"} << "{root}/My Tools"
        << "" << QStringList{"{root}/My Tools\u201d is a folder, not a program"} << QStringList{};
    // A plain text file fails even with a Wine path given, and the problem names the file.
    QTest::addRow("plain file is no program")
        << QStringList{"text:Notes/read me.txt"} << "{root}/Notes/read me.txt"
        << "/usr/bin/wine" << QStringList{"{root}/Notes/read me.txt"} << QStringList{};
    // An mz file with an empty Wine path fails, and the problem names both the file and Wine.
    QTest::addRow("Windows program without Wine")
        << QStringList{"mz:Game Files/setup.exe"} << "{root}/Game Files/setup.exe /S"
        << "" << QStringList{"{root}/Game Files/setup.exe", "Wine"} << QStringList{};
}

void TestCommandLine::problems()
{
    QFETCH(QStringList, files);
    QFETCH(QString, commandLine);
    QFETCH(QString, wine);
    QFETCH(QStringList, named);
    QFETCH(QStringList, tried);

    ProgramFolder folder;
    folder.make(files);
    const LaunchPlan plan = planLaunch(folder.expand(commandLine), wine);
    QVERIFY(!plan.ok());
    QVERIFY(!plan.problem.trimmed().isEmpty());
    // Each "named" text only needs to appear somewhere in the problem.
    for (const QString& n : folder.expand(named))
        QVERIFY2(plan.problem.contains(n),
                 qPrintable(QStringLiteral("\"%1\" not in: %2").arg(n, plan.problem)));
    // Problem lines are trimmed so indentation does not matter, and each "tried" entry must equal
    // a whole line rather than merely appear inside one.
    QStringList lines;
    for (const QString& line : plan.problem.split(u'\n'))
        lines << line.trimmed();
    for (const QString& t : folder.expand(tried))
        QVERIFY2(lines.contains(t),
                 qPrintable(QStringLiteral("\"%1\" not listed in: %2").arg(t, plan.problem)));
}

// Windows takes the shortest blank-ended prefix that names a file, even when a longer one
// names the program the user meant; the rest of the line becomes arguments.
void TestCommandLine::shortestExistingPrefixWins()
{
    ProgramFolder folder;
    // Making "x/My" a file means the first blank-ended prefix of the line below already names
    // something.
    folder.make("sh", "x/My");
    folder.make("sh", "x/My Tools/run.sh");
    // "{root}/x/My Tools/run.sh go" stops at "{root}/x/My". "Tools/run.sh" and "go" become the
    // arguments and the working directory is {root}/x. {} passes an empty Wine path.
    const LaunchPlan plan = planLaunch(folder.file("x/My Tools/run.sh") + " go", {});
    QVERIFY2(plan.ok(), qPrintable(plan.problem));
    QCOMPARE(plan.program, folder.file("x/My"));
    QCOMPARE(plan.arguments, (QStringList{"Tools/run.sh", "go"}));
    QCOMPARE(plan.workingDirectory, folder.file("x"));

    // A plain file as that prefix is still the pick, and then nothing starts.
    folder.make("text", "x/My");
    // With "x/My" made again as plain text, the plan fails on that prefix; the problem must name
    // only it and never reach run.sh.
    const LaunchPlan plain = planLaunch(folder.file("x/My Tools/run.sh") + " go", {});
    QVERIFY(!plain.ok());
    QVERIFY2(plain.problem.contains(folder.file("x/My")) && !plain.problem.contains("run.sh"),
             qPrintable(plain.problem));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
