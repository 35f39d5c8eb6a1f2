// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How failures of the settings file reach the user, for as long as this object lives.

#include <QCoreApplication>
#include <functional>

#include "platform.h"
#include "profilestore.h"

namespace brindle {

class SettingsFailureReporter
{
    Q_DECLARE_TR_FUNCTIONS(SettingsFailureReporter)
public:
    // A settings file that exists but cannot be read ends the program after "Error into INI
    // file", with the file and the reason as details; `exitNow` must not return (it ends the
    // process at once, without any window's closing handling). A write that fails is explained
    // once, until a write succeeds again.
    SettingsFailureReporter(Dialogs& dialogs, std::function<void(int)> exitNow);

private:
    settings::FailureSubscription readFailures_;
    settings::FailureSubscription writeFailures_;
};

} // namespace brindle
