#include "platform.h"

namespace brindle {

void startProgram(Dialogs& dialogs, Services& services, QWidget* parent, const QString& commandLine,
                  WindowStyle style)
{
    const StartResult r = services.startProcess(commandLine, style);
    if (!r.started)
        tell(dialogs, parent, r.problem, Icon::Exclamation);
}

void tell(Dialogs& dialogs, QWidget* parent, const QString& text, Icon icon, const QString& detail)
{
    dialogs.messageBox(parent, Message{text, Buttons::Ok, icon, QString(), detail});
}

} // namespace brindle
