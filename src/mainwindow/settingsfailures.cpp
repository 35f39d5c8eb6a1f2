/*
 * Subscribes two handlers to the settings store's failure notices and returns both subscriptions
 * together. A read failure is logged to standard error, shown in a fixed message box and then
 * passed to exitNow with 1. A write failure is shown with the file's path in native separators and
 * the store's reason.
 */
#include "settingsfailures.h"

#include <QDir>
#include <cstdio>

#include "profilestore.h"

namespace brindle {

SettingsFailureReporting reportSettingsFailuresTo(Platform& platform, std::function<void(int)> exitNow)
{
    SettingsFailureReporting reporting;
    reporting.read = settings::onReadFailure([&platform, exitNow](const settings::ProfileFailure& failure) {
        std::fprintf(stderr, "brindle: cannot read %s: %s\n", failure.path.c_str(), failure.reason.c_str());
        platform.messageBox(QStringLiteral("Error into INI file"), MsgBox::OkOnly, kAppTitle);
        exitNow(1);
    });
    reporting.write = settings::onWriteFailure([&platform](const settings::ProfileFailure& failure) {
        platform.messageBox(
            QStringLiteral(
                "Brindle could not save a setting to %1:\n%2\n\nThe change was not stored. You will "
                "be told again only after a setting has been saved successfully.")
                .arg(QDir::toNativeSeparators(QString::fromStdString(failure.path)),
                     QString::fromStdString(failure.reason)),
            MsgBox::OkOnly | MsgBox::Exclamation);
    });
    return reporting;
}

} // namespace brindle
