#include "settingsfailures.h"

#include <QDir>
#include <cstdio>

#include "profilestore.h"

namespace brindle {

void reportSettingsFailuresTo(Platform& platform, std::function<void(int)> exitNow)
{
    settings::setReadFailureHandler([&platform, exitNow](const settings::ProfileFailure& failure) {
        std::fprintf(stderr, "brindle: cannot read %s: %s\n", failure.path.c_str(), failure.reason.c_str());
        platform.messageBox(QStringLiteral("Error into INI file"), MsgBox::OkOnly, kAppTitle);
        exitNow(1);
    });
    settings::setWriteFailureHandler([&platform](const settings::ProfileFailure& failure) {
        platform.messageBox(
            QStringLiteral(
                "Brindle could not save a setting to %1:\n%2\n\nThe change was not stored. You will "
                "be told again only after a setting has been saved successfully.")
                .arg(QDir::toNativeSeparators(QString::fromStdString(failure.path)),
                     QString::fromStdString(failure.reason)),
            MsgBox::OkOnly | MsgBox::Exclamation);
    });
}

} // namespace brindle
