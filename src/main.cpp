#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>

#include "frmMain.h"
#include "profilestore.h"
#include "qtplatform.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindle"));
    QApplication::setDesktopFileName(QStringLiteral("brindle"));

    brindle::QtPlatform platform;
    namespace settings = brindle::settings;
    settings::setProgramFolder(platform.programFolder().toStdString());
    settings::setReadFailureHandler([&platform](const settings::ProfileFailure& failure) {
        std::fprintf(stderr, "brindle: cannot read %s: %s\n", failure.path.c_str(), failure.reason.c_str());
        platform.messageBox(QStringLiteral("Error into INI file"), brindle::MsgBox::OkOnly, brindle::kAppTitle);
        std::_Exit(EXIT_FAILURE); // at once: no window's closing handling runs
    });
    settings::setWriteFailureHandler([&platform](const settings::ProfileFailure& failure) {
        platform.messageBox(
            QStringLiteral("Brindle could not save a setting to %1:\n%2\n\nThe change was not stored. You will "
                           "be told again only after a setting has been saved successfully.")
                .arg(QDir::toNativeSeparators(QString::fromStdString(failure.path)),
                     QString::fromStdString(failure.reason)),
            brindle::MsgBox::OkOnly | brindle::MsgBox::Exclamation);
    });

    brindle::frmMain window(platform);
    window.Form_Load();
    window.show();
    return app.exec();
}
