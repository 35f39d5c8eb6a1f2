// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A copy of one file off the window's thread, for the shell's copy: written beside `to` and
// renamed over it only when complete, so a failure or a cancel leaves `to` as it was. Asks
// nothing.

#include <QString>
#include <memory>

#include "bigfile.h"
#include "platform.h"

namespace brindle {

struct CopyOptions
{
    // A file at `to` goes to the trash once the copy has taken its place; until then it stays
    // where it is, so `to` always holds the old file or the whole copy.
    bool trashReplaced = false;
    // A file at `to` keeps its permissions and owner; otherwise the copy gets the source's.
    bool keepTargetPermissions = false;
};

// The copy itself, on the calling thread. A source that changes while it is copied (its size
// or modification time) is refused, and `to` stays as it was.
FileResult copyNow(const QString& from, const QString& to, const CopyOptions& options,
                   const fileio::Progress& progress);

std::unique_ptr<FileJob> copyInBackground(const QString& from, const QString& to,
                                          const CopyOptions& options = {});

} // namespace brindle
