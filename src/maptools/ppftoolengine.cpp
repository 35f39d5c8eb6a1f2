// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "patchengine.h"
#include "ppftools.h"

namespace brindle {

PpfToolEngine::PpfToolEngine(Dialogs& dialogs, Services& services, QWidget* window, QString tool)
    : PatchEngine(dialogs, services, window), tool_(std::move(tool))
{
}

namespace {

// One run from its first copy to its last: the safety copy, the tool, and, when the tool failed
// after it may have written, the map put back. Cancel stops the copy or the tool; the put-back
// is not stopped, as it is what makes the map whole again.
class ToolRun : public ProcessJob
{
public:
    using ProcessJob::ProcessJob;
    void cancel() override
    {
        if (puttingBack)
            return;
        cancelled = true;
        if (copy)
            copy->cancel();
        if (process)
            process->cancel();
    }

    std::unique_ptr<FileJob> copy;
    std::unique_ptr<ProcessJob> process;
    bool cancelled = false;
    bool puttingBack = false;
};

} // namespace

std::unique_ptr<Job> PpfToolEngine::start(const PatchRun& run, std::function<void()> ended, Done done)
{
    QStringList arguments;
    if (run.kind == PatchRun::Kind::Apply) {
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
    auto job = std::make_unique<ToolRun>();
    ToolRun* chain = job.get();
    auto startTool = [this, chain, arguments] {
        chain->process = services_.runProcess(tool_, arguments, QString());
        QObject::connect(chain->process.get(), &Job::progress, chain, &Job::progress);
        QObject::connect(chain->process.get(), &ProcessJob::finished, chain,
                         [chain](const ProcessResult& result) { emit chain->finished(result); });
    };
    QObject::connect(
        chain, &ProcessJob::finished, chain, [this, chain, run, ended, done](const ProcessResult& result) {
            const QString output = shownOutput(result.output);
            if (run.kind == PatchRun::Kind::Make) {
                ended();
                done(finishMake(run, result, output), result.output);
                return;
            }
            const bool applied = result.started && !result.cancelled && result.problem.isEmpty() &&
                                 readApplyOutput(output).succeeded;
            if (!result.started || applied) {
                ended();
                done(finishApply(run, result, output, std::nullopt), result.output);
                return;
            }
            // Stopped halfway, or failed after it began writing, the tool may have changed part of
            // the map: it goes back to how it was before, from the safety copy.
            chain->puttingBack = true;
            chain->copy = services_.shellFileOperation(
                window_, ShellFileRequest{ShellFileRequest::Operation::Copy, run.safetyCopy, run.map,
                                          ShellFileRequest::Flag::NoConfirmation |
                                              ShellFileRequest::Flag::KeepTarget});
            QObject::connect(chain->copy.get(), &FileJob::finished, chain,
                             [this, chain, run, result, output, ended, done](const FileResult& back) {
                                 chain->copy.release()->deleteLater();
                                 ended();
                                 done(finishApply(run, result, output, back.ok), result.output);
                             });
        });
    if (run.kind == PatchRun::Kind::Make) {
        startTool();
        return job;
    }
    // The map as it was, before the tool touches it. Without it the tool does not run.
    chain->copy = services_.shellFileOperation(
        window_, ShellFileRequest{ShellFileRequest::Operation::Copy, run.map, run.safetyCopy,
                                  ShellFileRequest::Flag::NoConfirmation});
    QObject::connect(chain->copy.get(), &FileJob::finished, chain,
                     [this, chain, startTool, ended, done](const FileResult& copied) {
                         chain->copy.release()->deleteLater();
                         if (copied.ok && !chain->cancelled) {
                             startTool();
                             return;
                         }
                         // A failed copy was reported by the shell; the map was not touched.
                         ended();
                         if (!copied.ok && !copied.cancelled) {
                             done(Outcome::Failed, {});
                             return;
                         }
                         tell(dialogs_, window_, tr("Patching was stopped. Your map was not changed."));
                         done(Outcome::Cancelled, {});
                     });
    return job;
}

Outcome PpfToolEngine::finishApply(const PatchRun& run, const ProcessResult& result, const QString& output,
                                   std::optional<bool> putBack)
{
    if (!result.started) {
        tell(dialogs_, window_, tr("The PPF tool could not be started, so your map was not changed."),
             Icon::Exclamation, result.problem);
        return Outcome::Failed;
    }
    const ToolReading reading = readApplyOutput(output);
    if (!putBack) {
        tell(dialogs_, window_, tr("The patch was applied successfully."), Icon::None, output);
        return Outcome::Done;
    }
    if (!*putBack) {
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
