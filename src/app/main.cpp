// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "application.h"
#include "arguments.h"
#include "config.h"
#include "desktop.h"
#include "qtdialogs.h"
#include "qtpath.h"
#include "qtservices.h"
#include "singleinstance.h"
#include "translations.h"
#include "version.h"

namespace {

// kDone ends a normal run and answers --help and --version, kFailed a missing display or data
// folder, kUsage a command line mistake.
enum Exit
{
    kDone = 0,
    kFailed = 1,
    kUsage = 2
};

QString usage(const QCommandLineParser& parser)
{
    // Qt's help names the executable only once an application object exists; this runs before.
    QString options = parser.helpText();
    // Keeps Qt's text from the Options: heading on, dropping its own usage line; without that
    // heading indexOf gives -1 and the +1 keeps the whole text.
    options = options.mid(options.indexOf(QLatin1String("\nOptions:")) + 1);
    return QCoreApplication::translate(
               "brindle::main",
               "Usage: brindle [options] [PATCH.ppf]\n"
               "\n"
               "Brindle gathers the chores of Halo 2 map modding in one window: eight boxes of your\n"
               "own tools, a backup of a map, PPF patches, the console's maps over FTP, your mod folder\n"
               "and your favourite site. Given a PPF patch, it starts applying it. A Brindle already\n"
               "running for the same settings takes the patch over.\n"
               "\n"
               "Its settings (Settings.ini) and the Resources folder for the PPF tools live beside the\n"
               "program when that folder is yours to write (a portable copy); an installed copy keeps\n"
               "them in $XDG_DATA_HOME/Brindle (~/.local/share/Brindle). brindle-ppf applies and\n"
               "makes PPF patches from scripts.\n"
               "\n") +
           options;
}

// What the command line asks for; --help, --version and mistakes are answered on the terminal
// without a window. Returns the exit code then, else -1 and the files to open.
int readCommandLine(int argc, char** argv, QStringList& files)
{
    // As UTF-8 from the system: Windows' 8-bit argv would lose any character outside its code page.
    QStringList arguments{QString::fromLocal8Bit(argc > 0 ? argv[0] : "brindle")};
    // Only argv[0] is taken from the 8-bit argv; every other argument comes from utf8Arguments.
    for (const std::string& argument : brindle::fileio::utf8Arguments(argc, argv))
        arguments << QString::fromStdString(argument);
    QCommandLineParser parser;
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("PATCH.ppf"),
                                 QCoreApplication::translate("brindle::main", "A PPF patch to apply."),
                                 QStringLiteral("[PATCH.ppf]"));
    // parse rather than process, so Qt never exits on its own. Two patches, as in brindle a.ppf
    // b.ppf, parse fine but leave errorText empty, which picks the one-patch message.
    if (!parser.parse(arguments) || parser.positionalArguments().size() > 1) {
        const QString problem =
            parser.errorText().isEmpty()
                ? QCoreApplication::translate("brindle::main", "Brindle opens one patch at a time.")
                : parser.errorText();
        std::fprintf(stderr, "brindle: %s\n\n%s", qPrintable(problem), qPrintable(usage(parser)));
        return kUsage;
    }
    // help-all, which Qt's help option also accepts, gets the same text.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(usage(parser)), stdout);
        return kDone;
    }
    if (parser.isSet(version)) {
        std::printf("brindle %s\n", brindle::version::kText);
        return kDone;
    }
    // Made absolute here: a running Brindle that takes them over has another current folder.
    for (const QString& file : parser.positionalArguments())
        files << QFileInfo(file).absoluteFilePath();
    // -1 tells main to go on and open a window.
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList files;
    // Answered before any QApplication exists, so help and mistakes need no display.
    if (const int code = readCommandLine(argc, argv, files); code >= 0)
        return code;
    // Checked before QApplication is built, so a missing display is reported as one line on the
    // terminal.
    if (const QString why = brindle::missingDisplay(); !why.isEmpty()) {
        std::fprintf(stderr, "brindle: %s\n", qPrintable(why));
        return kFailed;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindle"));
    QApplication::setApplicationVersion(QString::fromLatin1(brindle::version::kText));
    QApplication::setDesktopFileName(QStringLiteral(BRINDLE_APP_ID));

    // The settings are always those of this copy of the program, never the current folder's.
    QString problem;
    // An empty result leaves the reason in problem, which becomes the DataFolder's problem below.
    const QString programFolder = brindle::executableFolder(problem);
    brindle::installTranslations(app, QLocale(), programFolder,
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    brindle::QtDialogs dialogs;
    brindle::QtServices services(dialogs);
    const brindle::DataFolder data = programFolder.isEmpty() ? brindle::DataFolder{{}, false, problem}
                                                             : brindle::chooseDataFolder(programFolder);
    // The problem goes to the terminal and to a dialog with no parent, since no window exists yet.
    if (data.path.isEmpty()) {
        std::fprintf(stderr, "brindle: %s\n", qPrintable(data.problem));
        brindle::tell(dialogs, nullptr, data.problem, brindle::Icon::Critical);
        return kFailed;
    }
    // The chosen data folder, not the executable's, becomes config's program folder, so
    // Application::start cleans work files there.
    brindle::config::setProgramFolder(brindle::fileio::filePath(data.path));

    std::unique_ptr<brindle::Application> brindleApp;
    // Named from the data folder: copies with different settings run side by side, while starts on
    // the same settings share one instance.
    brindle::SingleInstance instance(brindle::SingleInstance::serverName(data.path));
    // This start ends with kDone once a running instance has acknowledged its files.
    QObject::connect(&instance, &brindle::SingleInstance::handedOver, &app,
                     [] { QApplication::exit(kDone); });
    QObject::connect(&instance, &brindle::SingleInstance::primary, &app, [&] {
        // std::_Exit ends the process without running destructors or atexit handlers.
        brindleApp =
            std::make_unique<brindle::Application>(dialogs, services, [](int code) { std::_Exit(code); });
        brindleApp->start();
        for (const QString& file : files)
            brindleApp->openFile(file);
    });
    QObject::connect(&instance, &brindle::SingleInstance::received, &app, [&](const QStringList& handed) {
        // Files handed over before this instance has become primary are dropped.
        if (!brindleApp)
            return;
        brindleApp->raiseMainWindow();
        for (const QString& file : handed)
            brindleApp->openFile(file);
    });
    // Tries to hand the files to a running instance; handedOver or primary then follows from the
    // event loop.
    instance.start(files);
    const int code = app.exec();
    // Reset here so the Application and its windows go before instance, which is declared after it
    // and would otherwise be destroyed first.
    brindleApp.reset();
    return code;
}
