#pragma once
// How failures of the settings file reach the user.

#include <functional>

#include "platform.h"

namespace brindle {

// A settings file that exists but cannot be read ends the program after "Error into INI file";
// a write that fails is explained once, until a write succeeds again. `exitNow` must not return
// to the caller (it ends the process at once, without any window's closing handling).
void reportSettingsFailuresTo(Platform& platform, std::function<void(int)> exitNow);

} // namespace brindle
