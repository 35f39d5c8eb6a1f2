// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How this copy of Brindle sits on the desktop: whether there is a display to show windows on,
// and which folder holds its settings and resources.

#include <QString>

namespace brindle {

// Why no window can be shown, in one plain line; empty when a display is there. Asked before
// the application object exists, so it looks only at the environment.
QString missingDisplay();

// The folder that holds the running program, found from the system (never the current folder).
// Empty, with the reason in `problem`, when it cannot be found or its name is not valid text.
QString executableFolder(QString& problem);

struct DataFolder
{
    QString path;          // holds Settings.ini and Resources/; empty when there is none
    bool portable = false; // the program's own folder
    QString problem;       // for the user, when path is empty
};

// The program's own folder when it is a portable copy the user may write; otherwise (an
// installed copy, or a folder the user cannot write) the per-user data folder
// ($XDG_DATA_HOME/Brindle, %APPDATA%\Brindle), created with an empty Resources/ on first use.
DataFolder chooseDataFolder(const QString& programFolder);

} // namespace brindle
