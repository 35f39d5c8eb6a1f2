/*
 * Starts the Qt application, points the settings store at the program folder, routes settings-file
 * failures to the user (an unreadable file ends the process at once through std::_Exit), then
 * loads and shows the main window and runs the event loop.
 */
#include <QApplication>
#include <cstdlib>

#include "frmMain.h"
#include "profilestore.h"
#include "qtplatform.h"
#include "settingsfailures.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindle"));
    QApplication::setDesktopFileName(QStringLiteral("brindle"));

    brindle::QtPlatform platform;
    brindle::settings::setProgramFolder(platform.programFolder().toStdString());
    // Kept in a local until main returns, so the failure handlers stay registered while the window
    // runs.
    const auto settingsFailures =
        brindle::reportSettingsFailuresTo(platform, [](int code) { std::_Exit(code); });

    brindle::frmMain window(platform);
    window.Form_Load();
    window.show();
    return app.exec();
}
