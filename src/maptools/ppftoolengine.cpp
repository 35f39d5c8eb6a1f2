#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "patchengine.h"
#include "ppftools.h"

namespace brindle {

PpfToolEngine::PpfToolEngine(Dialogs& dialogs, Services& services, QWidget* window, QString tool)
    : PatchEngine(dialogs, services, window), tool_(std::move(tool))
{
}

std::unique_ptr<Job> PpfToolEngine::start(const PatchRun& run, std::function<void()> ended, Done done)
{
    QStringList arguments;
    if (run.kind == PatchRun::Kind::Apply) {
        // The map as it was, before the tool touches it. Without it the tool does not run.
        const ShellFileRequest copy{ShellFileRequest::Operation::Copy, run.map, run.safetyCopy,
                                    ShellFileRequest::Flag::NoConfirmation};
        if (!services_.shellFileOperation(window_, copy))
            return nullptr;
        arguments = {QStringLiteral("a"), run.map, run.patch};
    } else {
        // The tool does not shorten a file that is already there, so an earlier patch would leave
        // its tail in the new one: it waits aside, and comes back if the tool fails.
        if (!run.setAside.isEmpty()) {
            QFile old(run.patch);
            if (!old.rename(run.setAside)) {
                tell(dialogs_, window_,
                     tr("The existing PPF could not be moved out of the way, so no new one was made."),
                     Icon::Exclamation,
                     QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(run.patch), old.errorString()));
                return nullptr;
            }
        }
        arguments = {QStringLiteral("c"), QStringLiteral("-u"), run.map, run.modded, run.patch};
    }
    std::unique_ptr<ProcessJob> job = services_.runProcess(tool_, arguments, QString());
    QObject::connect(
        job.get(), &ProcessJob::finished, job.get(),
        [this, run, ended = std::move(ended), done = std::move(done)](const ProcessResult& result) {
            ended();
            const QString output = shownOutput(result.output);
            const Outcome outcome = run.kind == PatchRun::Kind::Apply ? finishApply(run, result, output)
                                                                      : finishMake(run, result, output);
            done(outcome, result.output);
        });
    return job;
}

Outcome PpfToolEngine::finishApply(const PatchRun& run, const ProcessResult& result, const QString& output)
{
    if (!result.started) {
        tell(dialogs_, window_, tr("The PPF tool could not be started, so your map was not changed."),
             Icon::Exclamation, result.problem);
        return Outcome::Failed;
    }
    const ToolReading reading = readApplyOutput(output);
    if (!result.cancelled && result.problem.isEmpty() && reading.succeeded) {
        tell(dialogs_, window_, tr("The patch was applied successfully."), Icon::None, output);
        return Outcome::Done;
    }
    // Stopped halfway, or failed after it began writing, the tool may have changed part of the
    // map: it goes back to how it was before, from the safety copy.
    const ShellFileRequest back{ShellFileRequest::Operation::Copy, run.safetyCopy, run.map,
                                ShellFileRequest::Flag::NoConfirmation | ShellFileRequest::Flag::KeepTarget};
    if (!services_.shellFileOperation(window_, back)) {
        tell(dialogs_, window_,
             tr("Patching did not finish, and your map could not be put back. A copy of it as it was "
                "before is here:"),
             Icon::Critical, QDir::toNativeSeparators(run.safetyCopy));
        return result.cancelled ? Outcome::Cancelled : Outcome::Failed;
    }
    if (result.cancelled)
        tell(dialogs_, window_, tr("Patching was stopped. Your map was put back as it was before."),
             Icon::None, output);
    else if (!result.problem.isEmpty())
        tell(dialogs_, window_, tr("The PPF tool ended abnormally. Your map was put back as it was before."),
             Icon::Exclamation, output);
    else
        tell(dialogs_, window_,
             tr("The patch was not applied. %1").arg(reading.reason) + QLatin1Char(' ') +
                 tr("Your map was put back as it was before."),
             Icon::Exclamation, output);
    return result.cancelled ? Outcome::Cancelled : Outcome::Failed;
}

Outcome PpfToolEngine::finishMake(const PatchRun& run, const ProcessResult& result, const QString& output)
{
    const ToolReading reading = readMakeOutput(output);
    if (result.started && !result.cancelled && result.problem.isEmpty() && reading.succeeded)
        return endMake(run, true, {}, false,
                       QDir::toNativeSeparators(run.patch) + QStringLiteral("\n\n") + output);

    QString what;
    if (!result.started)
        what = tr("The PPF tool could not be started.");
    else if (result.cancelled)
        what = tr("Making the PPF was stopped.");
    else if (!result.problem.isEmpty())
        what = tr("The PPF tool ended abnormally.");
    else
        what = tr("The PPF was not made. %1").arg(reading.reason);
    return endMake(run, false, what, result.cancelled, result.started ? output : result.problem);
}

bool PpfToolEngine::putBack(const PatchRun& run)
{
    if (QFileInfo::exists(run.patch) && !QFile::remove(run.patch))
        return false;
    return run.setAside.isEmpty() || QFile::rename(run.setAside, run.patch);
}

} // namespace brindle
