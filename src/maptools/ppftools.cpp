#include "ppftools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "config.h"
#include "workingwindow.h"

namespace brindle {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A path as the PPF engine takes it.
std::string enginePath(const QString& path)
{
    return QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
}

// The engine's report, for the user.
QString said(const ppf::Report& report)
{
    return QString::fromStdString(report.message);
}

// The line that begins with `start`, empty when there is none.
QString lineStarting(const QString& output, const QString& start)
{
    const QStringList lines = output.split(u'\n');
    for (const QString& line : lines)
        if (line.trimmed().startsWith(start))
            return line.trimmed();
    return {};
}

bool samePath(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// A free name beside `path` for keeping its file while the tool writes a new one.
QString asideName(const QString& path)
{
    QString candidate = path + QStringLiteral(".before-brindle");
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".before-brindle-%1").arg(n);
    return candidate;
}

} // namespace

ToolReading readApplyOutput(const QString& output)
{
    if (output.contains(QStringLiteral("Patchvalidation failed")) ||
        output.contains(QStringLiteral("Aborted...")))
        return {false, PpfTools::tr("The patch does not fit this map: its check of the map failed, so the "
                                    "map was not changed.")};
    if (const QString error = lineStarting(output, QStringLiteral("Error")); !error.isEmpty())
        return {false, error};
    if (output.contains(QStringLiteral("successful.")))
        return {true, {}};
    return {false, PpfTools::tr("The tool did not report success.")};
}

ToolReading readMakeOutput(const QString& output)
{
    if (const QString error = lineStarting(output, QStringLiteral("Error")); !error.isEmpty())
        return {false, error};
    if (output.contains(QStringLiteral("Done.")))
        return {true, {}};
    return {false, PpfTools::tr("The tool did not report success.")};
}

QString shownOutput(const QString& output)
{
    static const QRegularExpression wineDebug(QStringLiteral("^[0-9a-f]{4}:(fixme|err|warn|trace):"));
    QString text = output;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList kept;
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines)
        if (!wineDebug.match(line).hasMatch())
            kept << line;
    text = kept.join(u'\n').trimmed();
    constexpr qsizetype kMost = 2000;
    if (text.size() > kMost)
        text = QStringLiteral("\u2026") + text.right(kMost);
    return text;
}

PpfTools::PpfTools(Dialogs& dialogs, Services& services, QWidget* window,
                   std::chrono::milliseconds workingDelay)
    : dialogs_(dialogs), services_(services), window_(window), workingDelay_(workingDelay)
{
}

PpfTools::~PpfTools() = default;

QString PpfTools::applyTool()
{
    return config::programPath(QStringLiteral("\\Resources\\appf3.exe"));
}

QString PpfTools::makeTool()
{
    return config::programPath(QStringLiteral("\\Resources\\mppf3.exe"));
}

QString PpfTools::safetyCopy()
{
    return config::programPath(QStringLiteral("\\Resources\\Recently_PPFed_Map.map"));
}

bool PpfTools::alreadyRunning()
{
    if (!isRunning())
        return false;
    tell(dialogs_, window_, tr("A PPF tool is still running. Please wait until it has finished."),
         Icon::Exclamation);
    return true;
}

void PpfTools::cmdApplyPPF_Click()
{
    if (alreadyRunning()) {
        emit applyFinished(Outcome::Failed, {});
        return;
    }
    tell(dialogs_, window_, tr("Please specify your PPF."));
    if (!dialogs_.showOpenDialog(window_, cndPPF)) {
        emit applyFinished(Outcome::Cancelled, {});
        return;
    }
    applyPatch(cndPPF.fileName);
}

void PpfTools::applyPatch(const QString& patch)
{
    if (alreadyRunning()) {
        emit applyFinished(Outcome::Failed, {});
        return;
    }
    cndPPF.fileName = patch;
    // Without the tool in Resources, the built-in engine patches.
    const QString tool = applyTool();
    const bool builtIn = !QFileInfo(tool).isFile();
    tell(dialogs_, window_,
         tr("Please specify the map you want patched. A backup will be made at this programs working "
            "directory."));
    if (!dialogs_.showOpenDialog(window_, cndSource)) {
        emit applyFinished(Outcome::Cancelled, {});
        return;
    }
    Run run{Kind::Apply, cndSource.fileName, cndPPF.fileName, {}, builtIn};
    const QString working =
        tr("Applying %1 to %2\u2026").arg(QFileInfo(run.patch).fileName(), QFileInfo(run.map).fileName());
    QDir().mkpath(QFileInfo(safetyCopy()).absolutePath());
    if (builtIn) {
        // The engine takes the safety copy itself, once the patch is known to fit: on the map's
        // file system the map as it was becomes the copy, without copying.
        startBuiltIn(
            [map = enginePath(run.map), patch = enginePath(run.patch),
             copy = enginePath(safetyCopy())](const ppf::Progress& progress) {
                return ppf::apply(map, patch, ppf::ApplyOptions{copy, progress});
            },
            run, working);
        return;
    }

    // The map as it was, before the tool touches it. Without it the tool does not run.
    const ShellFileRequest copy{ShellFileRequest::Operation::Copy, run.map, safetyCopy(),
                                ShellFileRequest::Flag::NoConfirmation};
    if (!services_.shellFileOperation(window_, copy)) {
        emit applyFinished(Outcome::Failed, {});
        return;
    }
    start(tool, {QStringLiteral("a"), run.map, run.patch}, run, working);
}

void PpfTools::cmdCreatePPF_Click()
{
    if (alreadyRunning()) {
        emit createFinished(Outcome::Failed, {});
        return;
    }
    // Without the tool in Resources, the built-in engine makes the patch.
    const QString tool = makeTool();
    const bool builtIn = !QFileInfo(tool).isFile();
    const std::pair<QString, FileDialogState*> steps[] = {
        {tr("Please specify your unmodded map."), &cndSource},
        {tr("Please specify your modded map."), &cndDest},
        {tr("Please specify where you want you PPF to be."), &cndPPF},
    };
    for (const auto& [prompt, dialog] : steps) {
        tell(dialogs_, window_, prompt);
        dialog->allowNewFile = dialog == &cndPPF;
        const bool chosen = dialogs_.showOpenDialog(window_, *dialog);
        dialog->allowNewFile = false;
        if (!chosen) {
            emit createFinished(Outcome::Cancelled, {});
            return;
        }
    }
    Run run{Kind::Make, cndSource.fileName, cndPPF.fileName, {}, builtIn};
    if (samePath(run.patch, cndSource.fileName) || samePath(run.patch, cndDest.fileName)) {
        tell(dialogs_, window_,
             tr("The PPF would be written over one of your maps. Please choose another name for it."),
             Icon::Exclamation, shown(run.patch));
        emit createFinished(Outcome::Failed, {});
        return;
    }
    const QString working = tr("Making %1\u2026").arg(QFileInfo(run.patch).fileName());
    // An earlier patch at that path is not destroyed: it goes to the trash once the new one is made.
    if (QFileInfo::exists(run.patch))
        run.setAside = asideName(run.patch);
    if (builtIn) {
        // The engine puts a new patch in place only when it is complete, and gives the earlier
        // one its name aside as it does; what `c -u` makes: undo data and the validation block.
        ppf::MakeOptions options;
        options.keepOldAs = run.setAside.isEmpty() ? std::string() : enginePath(run.setAside);
        startBuiltIn(
            [unmodded = enginePath(cndSource.fileName), modded = enginePath(cndDest.fileName),
             patch = enginePath(run.patch), options](const ppf::Progress& progress) mutable {
                options.progress = progress;
                return ppf::make(unmodded, modded, patch, options);
            },
            run, working);
        return;
    }
    // The tool does not shorten a file that is already there, so an earlier patch would leave
    // its tail in the new one: it waits aside, and comes back if the tool fails.
    if (!run.setAside.isEmpty()) {
        QFile old(run.patch);
        if (!old.rename(run.setAside)) {
            tell(dialogs_, window_,
                 tr("The existing PPF could not be moved out of the way, so no new one was made."),
                 Icon::Exclamation, QStringLiteral("%1: %2").arg(shown(run.patch), old.errorString()));
            emit createFinished(Outcome::Failed, {});
            return;
        }
    }
    start(tool, {QStringLiteral("c"), QStringLiteral("-u"), cndSource.fileName, cndDest.fileName, run.patch},
          run, working);
}

void PpfTools::start(const QString& tool, const QStringList& arguments, Run run, const QString& working)
{
    run_ = std::move(run);
    std::unique_ptr<ProcessJob> job = services_.runProcess(tool, arguments, QString());
    connect(job.get(), &ProcessJob::finished, this, &PpfTools::finished);
    watch(std::move(job), working);
}

void PpfTools::startBuiltIn(PpfRun::Work work, Run run, const QString& working)
{
    run_ = std::move(run);
    // The run reports back through queued events only, so connecting after the start misses nothing.
    auto job = std::make_unique<PpfRun>(std::move(work));
    connect(job.get(), &PpfRun::finished, this, &PpfTools::builtInFinished);
    watch(std::move(job), working);
}

void PpfTools::watch(std::unique_ptr<Job> job, const QString& working)
{
    job_ = std::move(job);
    working_ = std::make_unique<WorkingWindow>(working, window_);
    connect(working_.get(), &WorkingWindow::cancelled, job_.get(), &Job::cancel);
    connect(job_.get(), &Job::progress, working_.get(), &WorkingWindow::setProgress);
    working_->start(workingDelay_);
}

void PpfTools::endJob()
{
    // The job is inside its own signal: it goes once control is back in the event loop.
    job_.release()->deleteLater();
    // Cancel may have come from inside the working window, which is still on the stack then.
    working_->finish();
    working_.release()->deleteLater();
}

void PpfTools::builtInFinished(const ppf::Report& report)
{
    endJob();
    const Run run = run_;
    if (run.kind == Kind::Apply)
        emit applyFinished(finishApplyBuiltIn(report), said(report));
    else
        emit createFinished(finishMakeBuiltIn(run, report), said(report));
}

void PpfTools::finished(const ProcessResult& result)
{
    endJob();
    const Run run = run_;
    const QString output = shownOutput(result.output);
    const Outcome outcome =
        run.kind == Kind::Apply ? finishApply(run, result, output) : finishMake(run, result, output);
    if (run.kind == Kind::Apply)
        emit applyFinished(outcome, result.output);
    else
        emit createFinished(outcome, result.output);
}

Outcome PpfTools::finishApply(const Run& run, const ProcessResult& result, const QString& output)
{
    if (!result.started) {
        tell(dialogs_, window_, tr("The PPF tool could not be started, so your map was not changed."),
             Icon::Exclamation, result.problem);
        return Outcome::Failed;
    }
    if (result.cancelled || !result.problem.isEmpty()) {
        // Stopped halfway, the tool may have written part of the patch: the map goes back to how
        // it was before.
        const ShellFileRequest back{ShellFileRequest::Operation::Copy, safetyCopy(), run.map,
                                    ShellFileRequest::Flag::NoConfirmation};
        if (services_.shellFileOperation(window_, back))
            tell(dialogs_, window_,
                 result.cancelled
                     ? tr("Patching was stopped. Your map was put back as it was before.")
                     : tr("The PPF tool ended abnormally. Your map was put back as it was before."),
                 result.cancelled ? Icon::None : Icon::Exclamation, output);
        else
            tell(dialogs_, window_,
                 tr("Patching did not finish, and your map could not be put back. A copy of it as it was "
                    "before is here:"),
                 Icon::Critical, shown(safetyCopy()));
        return result.cancelled ? Outcome::Cancelled : Outcome::Failed;
    }
    const ToolReading reading = readApplyOutput(output);
    if (reading.succeeded) {
        tell(dialogs_, window_, tr("The patch was applied successfully."), Icon::None, output);
        return Outcome::Done;
    }
    tell(dialogs_, window_, tr("The patch was not applied. %1").arg(reading.reason), Icon::Exclamation,
         output);
    return Outcome::Failed;
}

Outcome PpfTools::finishApplyBuiltIn(const ppf::Report& report)
{
    switch (report.status) {
    case ppf::Status::Done:
        tell(dialogs_, window_, tr("The patch was applied successfully."), Icon::None,
             said(report) + QStringLiteral("\n\n") +
                 tr("Your map as it was before is kept at:\n%1").arg(shown(safetyCopy())));
        return Outcome::Done;
    case ppf::Status::NothingToDo:
        tell(dialogs_, window_, tr("Your map was not changed. %1").arg(said(report)));
        return Outcome::Done;
    case ppf::Status::Cancelled:
        tell(dialogs_, window_, tr("Patching was stopped. Your map was not changed."));
        return Outcome::Cancelled;
    case ppf::Status::Refused:
    case ppf::Status::Failed:
        break;
    }
    // The engine checks everything before it writes, and never patches the map in place.
    tell(dialogs_, window_, tr("The patch was not applied. %1").arg(said(report)), Icon::Exclamation,
         tr("Your map was not changed."));
    return Outcome::Failed;
}

bool PpfTools::putBack(const Run& run)
{
    if (run.builtIn) {
        // The engine wrote nothing at the patch's path; the earlier patch may have a second name
        // aside, or, where the file system has no second names, only that one.
        if (run.setAside.isEmpty() || !QFileInfo::exists(run.setAside))
            return true;
        return QFileInfo::exists(run.patch) ? QFile::remove(run.setAside)
                                            : QFile::rename(run.setAside, run.patch);
    }
    if (QFileInfo::exists(run.patch) && !QFile::remove(run.patch))
        return false;
    return run.setAside.isEmpty() || QFile::rename(run.setAside, run.patch);
}

Outcome PpfTools::finishMakeBuiltIn(const Run& run, const ppf::Report& report)
{
    switch (report.status) {
    case ppf::Status::Done:
        return endMake(run, true, {}, false, said(report));
    case ppf::Status::Cancelled:
        return endMake(run, false, tr("Making the PPF was stopped."), true, {});
    case ppf::Status::NothingToDo:
    case ppf::Status::Refused:
    case ppf::Status::Failed:
        break;
    }
    return endMake(run, false, tr("The PPF was not made. %1").arg(said(report)), false, {});
}

Outcome PpfTools::finishMake(const Run& run, const ProcessResult& result, const QString& output)
{
    const ToolReading reading = readMakeOutput(output);
    if (result.started && !result.cancelled && result.problem.isEmpty() && reading.succeeded)
        return endMake(run, true, {}, false, shown(run.patch) + QStringLiteral("\n\n") + output);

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

Outcome PpfTools::endMake(const Run& run, bool made, QString what, bool cancelled, const QString& detail)
{
    if (made) {
        if (QFileInfo::exists(run.setAside)) {
            // The earlier patch is not destroyed: it goes to the trash.
            const ShellFileRequest trash{ShellFileRequest::Operation::Delete,
                                         run.setAside,
                                         {},
                                         ShellFileRequest::Flag::NoConfirmation |
                                             ShellFileRequest::Flag::AllowUndo};
            services_.shellFileOperation(window_, trash);
        }
        tell(dialogs_, window_, tr("The PPF was made successfully."), Icon::None, detail);
        return Outcome::Done;
    }

    const bool undone = putBack(run);
    if (!undone && !run.builtIn)
        what += QLatin1Char(' ') +
                tr("What the tool wrote could not be taken away; do not use %1.").arg(shown(run.patch));
    else if (!run.setAside.isEmpty())
        what += QLatin1Char(' ') + tr("The PPF that was there before is as it was.");
    if (!undone && !run.setAside.isEmpty())
        what += QLatin1Char(' ') + tr("The PPF that was there before is at %1.").arg(shown(run.setAside));
    tell(dialogs_, window_, what, cancelled && undone ? Icon::None : Icon::Exclamation, detail);
    return cancelled ? Outcome::Cancelled : Outcome::Failed;
}

} // namespace brindle
