#include "platform.h"

namespace brindle {

void startProgram(Platform& platform, const QString& commandLine, WindowStyle style)
{
    const StartResult r = platform.startProcess(commandLine, style);
    if (!r.started)
        platform.messageBox(r.problem, MsgBox::OkOnly | MsgBox::Exclamation);
}

} // namespace brindle
