// SPDX-License-Identifier: GPL-3.0-or-later
#include "patchengine.h"

#include <QDir>
#include <QFileInfo>

namespace brindle {

PatchEngine::PatchEngine(Dialogs& dialogs, Services& services, QWidget* window)
    : dialogs_(dialogs), services_(services), window_(window)
{
}

// On success the earlier patch, if it still exists under its set-aside name, goes to the trash and
// the user sees `detail`. On failure `putBack` runs first, so that the text added to `what` can
// say whether the earlier patch and the patch path are as they were.
Outcome PatchEngine::endMake(const PatchRun& run, bool made, QString what, bool cancelled,
                             const QString& detail)
{
    const QString shownPatch = QDir::toNativeSeparators(run.patch);
    if (made) {
        if (QFileInfo::exists(run.setAside)) {
            // The earlier patch is not destroyed: it goes to the trash.
            const ShellFileRequest trash{ShellFileRequest::Operation::Delete,
                                         run.setAside,
                                         {},
                                         ShellFileRequest::Flag::NoConfirmation |
                                             ShellFileRequest::Flag::AllowUndo};
            // A rename into the trash, over before the call returns; a failure is told by the shell.
            services_.shellFileOperation(window_, trash);
        }
        tell(dialogs_, window_, tr("The PPF was made successfully."), Icon::None, detail);
        return Outcome::Done;
    }

    const bool undone = putBack(run);
    // When the put-back fails for an engine that writes in place, a warning is added. Any other
    // case with an earlier patch adds that it is as it was. Separately, a failed put-back with an
    // earlier patch also names where that patch now is.
    if (!undone && writesInPlace())
        what += QLatin1Char(' ') +
                tr("What the tool wrote could not be taken away; do not use %1.").arg(shownPatch);
    else if (!run.setAside.isEmpty())
        what += QLatin1Char(' ') + tr("The PPF that was there before is as it was.");
    if (!undone && !run.setAside.isEmpty())
        what += QLatin1Char(' ') +
                tr("The PPF that was there before is at %1.").arg(QDir::toNativeSeparators(run.setAside));
    // Only a cancel that was fully undone gets the plain icon. The outcome is Cancelled for any
    // cancel, even when the put-back failed.
    tell(dialogs_, window_, what, cancelled && undone ? Icon::None : Icon::Exclamation, detail);
    return cancelled ? Outcome::Cancelled : Outcome::Failed;
}

} // namespace brindle
