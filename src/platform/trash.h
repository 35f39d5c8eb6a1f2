#pragma once
// The desktop's trash, for files the user may want back. One implementation per desktop family,
// chosen by CMake.

#include <QString>

namespace brindle {

// Moves a file to the trash; the path it now has there, or "" with `error` set for the user.
QString moveToTrash(const QString& path, QString& error);

// Takes a file that moveToTrash() put at `trashed` back to `to`, and forgets its trash record.
void untrash(const QString& trashed, const QString& to);

} // namespace brindle
