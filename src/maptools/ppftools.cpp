// SPDX-License-Identifier: GPL-3.0-or-later
#include "ppftools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "config.h"
#include "patchengine.h"
#include "workingwindow.h"

namespace brindle {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The line that begins with `start`, empty when there is none.
QString lineStarting(const QString& output, const QString& start)
{
    // Splits on \n only, which suits text from shownOutput, where \r has already become \n. Lines
    // are compared and returned trimmed, and the first match wins.
    const QStringList lines = output.split(u'\n');
    for (const QString& line : lines)
        if (line.trimmed().startsWith(start))
            return line.trimmed();
    return {};
}

// When both files exist, canonical paths catch links and other spellings of one file. A new patch
// file does not exist yet, so then only the cleaned absolute paths are compared as text.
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
    // Tries the plain suffix first, then numbers from 2. If x.ppf.before-brindle and
    // x.ppf.before-brindle-2 both exist, the result is x.ppf.before-brindle-3.
    QString candidate = path + QStringLiteral(".before-brindle");
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".before-brindle-%1").arg(n);
    return candidate;
}

} // namespace

// The checks run in order. The tool's validation or abort messages come first and get a translated
// text. Next comes any line starting with Error, shown as the tool wrote it. Success is checked
// only after that, so output holding both an error and "successful." counts as a failure.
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

// Uses the same order as readApplyOutput, without the validation check, so an Error line outranks
// "Done.".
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
    // \r\n is replaced before any lone \r, so a Windows line ending becomes one break rather than
    // two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList kept;
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines)
        if (!wineDebug.match(line).hasMatch())
            kept << line;
    text = kept.join(u'\n').trimmed();
    constexpr qsizetype kMost = 2000;
    // Longer output keeps only its last 2000 characters, marked by a leading ellipsis. For
    // example, 2500 characters become the ellipsis plus characters 501 to 2500.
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
    // Whether this file exists decides the engine in engineFor; without it, the built-in engine is
    // used.
    return config::programPath(QStringLiteral("\\Resources\\appf3.exe"));
}

QString PpfTools::makeTool()
{
    return config::programPath(QStringLiteral("\\Resources\\mppf3.exe"));
}

QString PpfTools::safetyCopy()
{
    // One fixed path for the apply safety copy. applyPatch creates its folder before each run.
    return config::programPath(QStringLiteral("\\Resources\\Recently_PPFed_Map.map"));
}

// Refuses while other map work reports itself busy, a check skipped when no such callback is set,
// or while a PPF job runs. In either case the user is told and true is returned.
bool PpfTools::alreadyRunning()
{
    if (otherMapWork_ && otherMapWork_()) {
        tell(dialogs_, window_,
             tr("A backup or restore is still being copied. Please wait until it has finished."),
             Icon::Exclamation);
        return true;
    }
    if (!isRunning())
        return false;
    tell(dialogs_, window_, tr("A PPF tool is still running. Please wait until it has finished."),
         Icon::Exclamation);
    return true;
}

std::unique_ptr<PatchEngine> PpfTools::engineFor(const QString& tool)
{
    // Only an existing regular file at `tool` selects the external tool.
    if (QFileInfo(tool).isFile())
        return std::make_unique<PpfToolEngine>(dialogs_, services_, window_, tool);
    return std::make_unique<PpfBuiltInEngine>(dialogs_, services_, window_);
}

void PpfTools::cmdApplyPPF_Click()
{
    // Every exit emits applyFinished: Failed when busy, Cancelled when the patch dialog is
    // dismissed.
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

// Can be entered directly with a patch path, so it checks again for running work before anything
// else.
void PpfTools::applyPatch(const QString& patch)
{
    if (alreadyRunning()) {
        emit applyFinished(Outcome::Failed, {});
        return;
    }
    cndPPF.fileName = patch;
    // Without the tool in Resources, the built-in engine patches.
    std::unique_ptr<PatchEngine> engine = engineFor(applyTool());
    tell(dialogs_, window_,
         tr("Please specify the map you want patched. A backup will be made at this programs working "
            "directory."));
    if (!dialogs_.showOpenDialog(window_, cndSource)) {
        emit applyFinished(Outcome::Cancelled, {});
        return;
    }
    PatchRun run;
    run.kind = PatchRun::Kind::Apply;
    run.map = cndSource.fileName;
    run.patch = cndPPF.fileName;
    run.safetyCopy = safetyCopy();
    QDir().mkpath(QFileInfo(run.safetyCopy).absolutePath());
    // The previous engine is replaced only here, after every dialog, once alreadyRunning has ruled
    // out a job still using it.
    engine_ = std::move(engine);
    if (!start(run, tr("Applying %1 to %2\u2026")
                        .arg(QFileInfo(run.patch).fileName(), QFileInfo(run.map).fileName())))
        emit applyFinished(Outcome::Failed, {});
}

void PpfTools::cmdCreatePPF_Click()
{
    if (alreadyRunning()) {
        emit createFinished(Outcome::Failed, {});
        return;
    }
    std::unique_ptr<PatchEngine> engine = engineFor(makeTool());
    // The three dialogs are shown in order. Only the last may name a file that does not exist yet,
    // and that permission is reset after each dialog.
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
    PatchRun run;
    run.kind = PatchRun::Kind::Make;
    run.map = cndSource.fileName;
    run.modded = cndDest.fileName;
    run.patch = cndPPF.fileName;
    // Writing over the program's own files or over either map is refused before anything is moved
    // aside.
    if (config::isOwnFile(run.patch)) {
        tell(dialogs_, window_,
             tr("The PPF would be written over one of Brindle's own files. Please choose another name for "
                "it."),
             Icon::Exclamation, shown(run.patch));
        emit createFinished(Outcome::Failed, {});
        return;
    }
    if (samePath(run.patch, run.map) || samePath(run.patch, run.modded)) {
        tell(dialogs_, window_,
             tr("The PPF would be written over one of your maps. Please choose another name for it."),
             Icon::Exclamation, shown(run.patch));
        emit createFinished(Outcome::Failed, {});
        return;
    }
    // An earlier patch at that path is not destroyed: it goes to the trash once the new one is made.
    if (QFileInfo::exists(run.patch))
        run.setAside = asideName(run.patch);
    engine_ = std::move(engine);
    if (!start(run, tr("Making %1\u2026").arg(QFileInfo(run.patch).fileName())))
        emit createFinished(Outcome::Failed, {});
}

// Hands the engine two callbacks: endJob when the run is over, then the signal for the run's kind
// with the outcome and output. A null job means the engine has already told the user, and callers
// then emit Failed. Cancel in the working window reaches the job, and the job's progress reaches
// the window, which is started with workingDelay_.
bool PpfTools::start(const PatchRun& run, const QString& working)
{
    const bool apply = run.kind == PatchRun::Kind::Apply;
    job_ = engine_->start(
        run, [this] { endJob(); },
        [this, apply](Outcome outcome, const QString& output) {
            if (apply)
                emit applyFinished(outcome, output);
            else
                emit createFinished(outcome, output);
        });
    if (!job_)
        return false;
    working_ = std::make_unique<WorkingWindow>(working, window_);
    connect(working_.get(), &WorkingWindow::cancelled, job_.get(), &Job::cancel);
    connect(job_.get(), &Job::progress, working_.get(), &WorkingWindow::setProgress);
    working_->start(workingDelay_);
    return true;
}

// Called from the job's finished handling, before any result dialog. Both objects are deleted
// later rather than at once.
void PpfTools::endJob()
{
    // The job is inside its own signal: it goes once control is back in the event loop.
    job_.release()->deleteLater();
    // Cancel may have come from inside the working window, which is still on the stack then.
    working_->finish();
    working_.release()->deleteLater();
}

} // namespace brindle
