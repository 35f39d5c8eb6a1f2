#include <QApplication>
#include <QFile>
#include <cstdlib>

#include "application.h"
#include "config.h"
#include "qtdialogs.h"
#include "qtservices.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindle"));
    QApplication::setDesktopFileName(QStringLiteral("brindle"));

    brindle::QtDialogs dialogs;
    brindle::QtServices services(dialogs);
    brindle::config::setProgramFolder(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());

    brindle::Application brindleApp(dialogs, services, [](int code) { std::_Exit(code); });
    brindleApp.start();
    return app.exec();
}
