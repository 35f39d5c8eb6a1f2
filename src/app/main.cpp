#include <QApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "application.h"
#include "config.h"
#include "desktop.h"
#include "qtdialogs.h"
#include "qtservices.h"
#include "version.h"

namespace {

const char kUsage[] =
    "Usage: brindle [--help | --version]\n"
    "\n"
    "Brindle gathers the chores of Halo 2 map modding in one window: eight boxes of your\n"
    "own tools, a backup of a map, PPF patches, the console's maps over FTP, your mod folder\n"
    "and your favourite site.\n"
    "\n"
    "Its settings (Settings.ini) and the Resources folder for the PPF tools live beside the\n"
    "program when that folder is yours to write (a portable copy); an installed copy keeps\n"
    "them in $XDG_DATA_HOME/Brindle (~/.local/share/Brindle).\n";

// --help and --version answer on the terminal without a window; anything else is Qt's.
bool answeredOnTerminal(int argc, char** argv, int& code)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            code = 0;
            return true;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("brindle %s\n", brindle::version::kText);
            code = 0;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (int code = 0; answeredOnTerminal(argc, argv, code))
        return code;
    if (const QString why = brindle::missingDisplay(); !why.isEmpty()) {
        std::fprintf(stderr, "brindle: %s\n", qPrintable(why));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindle"));
    QApplication::setApplicationVersion(QString::fromLatin1(brindle::version::kText));
    QApplication::setDesktopFileName(QStringLiteral("brindle"));

    brindle::QtDialogs dialogs;
    brindle::QtServices services(dialogs);
    // The settings are always those of this copy of the program, never the current folder's.
    QString problem;
    const QString programFolder = brindle::executableFolder(problem);
    const brindle::DataFolder data = programFolder.isEmpty() ? brindle::DataFolder{{}, false, problem}
                                                             : brindle::chooseDataFolder(programFolder);
    if (data.path.isEmpty()) {
        std::fprintf(stderr, "brindle: %s\n", qPrintable(data.problem));
        brindle::tell(dialogs, nullptr, data.problem, brindle::Icon::Critical);
        return 1;
    }
    brindle::config::setProgramFolder(QFile::encodeName(data.path).toStdString());

    brindle::Application brindleApp(dialogs, services, [](int code) { std::_Exit(code); });
    brindleApp.start();
    return app.exec();
}
