// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's programs for kinds of addresses, asked of the desktop's own records (GIO on
// Linux) without starting anything, and the start of one of them with an address. One
// implementation per desktop family, chosen by CMake.

#include <QString>
#include <QStringList>

namespace brindle {

// A program that can be given an address: one the desktop knows by its desktop id, started
// by the desktop's rules for it, or a plain command.
struct ProgramChoice
{
    QString desktopId;     // e.g. "filezilla.desktop"; empty for a plain command
    QString program;       // a plain command: the program and the arguments before the address
    QStringList arguments; // (with the address already in place)
    QString via;           // a name for the user
};

// The programs to try for an ftp:// address, best first: the desktop's handler for ftp
// addresses unless it is a web browser (which would only show an error) or runs in a
// terminal, then the other programs registered for ftp addresses, then FTP clients and file
// managers on the PATH that can show the address themselves. File managers that open ftp://
// only through GIO's FTP backend count only when `gvfsFtpMount` (the backend's mount file)
// exists.
QList<ProgramChoice>
ftpPrograms(const QString& address,
            const QString& gvfsFtpMount = QStringLiteral("/usr/share/gvfs/mounts/ftp.mount"));

// Starts the chosen program with the address, not waiting for it. False when it could not be
// started.
bool startProgram(const ProgramChoice& choice, const QString& address);

// Opens a web address in a new window of the desktop's default web browser, through the
// browser's "new-window" action. False when the default browser has no such action or it
// could not be started.
bool openInNewBrowserWindow(const QString& address);

} // namespace brindle
