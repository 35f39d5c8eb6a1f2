// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform.h"

namespace brindle {

// Only a failed start shows anything: the problem text that StartResult carries, in an OK box with
// the exclamation icon.
void startProgram(Dialogs& dialogs, ProcessServices& services, QWidget* parent, const QString& commandLine)
{
    const StartResult r = services.startProcess(commandLine);
    if (!r.started)
        tell(dialogs, parent, r.problem, Icon::Exclamation);
}

void tell(Dialogs& dialogs, QWidget* parent, const QString& text, Icon icon, const QString& detail)
{
    // The empty title makes the box carry kAppTitle, and the Answer is dropped because the box
    // offers only OK.
    dialogs.messageBox(parent, Message{text, Buttons::Ok, icon, QString(), detail});
}

} // namespace brindle
