#pragma once
// How failures of the settings file reach the user.

#include <functional>

#include "platform.h"
#include "profilestore.h"

namespace brindle {

// The registrations that route the settings store's failures to the user; they last as long
// as this object, which must not outlive the platform it reports to.
struct SettingsFailureReporting
{
    settings::FailureSubscription read, write;
};

// A settings file that exists but cannot be read is reported with "Error into INI file" and
// then `exitNow(1)` is called: ending the program is the caller's decision (main passes a
// function that ends the process at once, without any window's closing handling). A write
// that fails is explained once, until a write succeeds again.
[[nodiscard]] SettingsFailureReporting reportSettingsFailuresTo(Platform& platform,
                                                                std::function<void(int)> exitNow);

} // namespace brindle
