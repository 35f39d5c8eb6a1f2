#pragma once
// A copy of one file off the window's thread, for the shell's copy: written beside `to` and
// renamed over it only when complete, so a failure or a cancel leaves `to` as it was. Asks
// nothing.

#include <QString>
#include <memory>

#include "platform.h"

namespace brindle {

// With `trashReplaced`, a file at `to` goes to the trash just before the copy takes its place,
// and comes back should that fail.
std::unique_ptr<FileJob> copyInBackground(const QString& from, const QString& to, bool trashReplaced = false);

} // namespace brindle
