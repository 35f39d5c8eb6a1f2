// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's trash, for files the user may want back. One implementation per desktop family,
// chosen by CMake.

#include <QString>

namespace brindle {

// Moves a file to the trash; the path it now has there, or "" with `error` set for the user.
// With `recordAs` (a path in the same folder), the trash remembers the file under that name,
// so that taking it back out puts it there: for a file that was set aside under a passing name.
QString moveToTrash(const QString& path, QString& error, const QString& recordAs = {});

// Takes a file that moveToTrash() put at `trashed` back to `to`, and forgets its trash record.
void untrash(const QString& trashed, const QString& to);

} // namespace brindle
