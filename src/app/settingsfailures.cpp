// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsfailures.h"

#include <QDir>
#include <cstdio>

#include "qtpath.h"

namespace brindle {

namespace {

// Shown in the platform's own form, with backslashes on Windows.
QString shownPath(const std::string& path)
{
    return QDir::toNativeSeparators(fileio::qtPath(path));
}

} // namespace

// dialogs is captured by reference, so it must outlive this reporter; exitNow is copied into the
// read handler.
SettingsFailureReporter::SettingsFailureReporter(Dialogs& dialogs, std::function<void(int)> exitNow)
{
    readFailures_ = settings::onReadFailure([&dialogs, exitNow](const settings::ProfileFailure& failure) {
        // Written to stderr before the box, so the reason is recorded even if the box is never
        // seen.
        std::fprintf(stderr, "brindle: cannot read %s: %s\n", failure.path.c_str(), failure.reason.c_str());
        dialogs.messageBox(
            nullptr, Message{tr("Error into INI file"), Buttons::Ok, Icon::None, kAppTitle,
                             tr("%1 cannot be read: %2")
                                 .arg(shownPath(failure.path), QString::fromStdString(failure.reason))});
        // Runs once messageBox has returned, ending with exit code 1.
        exitNow(1);
    });
    writeFailures_ = settings::onWriteFailure([&dialogs](const settings::ProfileFailure& failure) {
        tell(dialogs, nullptr,
             tr("Brindle could not save a setting to %1:\n%2\n\nThe change was not stored. You will "
                "be told again only after a setting has been saved successfully.")
                 .arg(shownPath(failure.path), QString::fromStdString(failure.reason)),
             Icon::Exclamation);
    });
}

} // namespace brindle
