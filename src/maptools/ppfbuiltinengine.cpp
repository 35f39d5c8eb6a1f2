#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "patchengine.h"
#include "ppfrun.h"
#include "qtpath.h"

namespace brindle {

namespace {

// A path as the PPF engine takes it.
std::string enginePath(const QString& path)
{
    return fileio::filePath(QDir::toNativeSeparators(path));
}

// The engine's report, for the user.
QString said(const ppf::Report& report)
{
    return QString::fromStdString(report.message);
}

} // namespace

std::unique_ptr<Job> PpfBuiltInEngine::start(const PatchRun& run, std::function<void()> ended, Done done)
{
    PpfRun::Work work;
    if (run.kind == PatchRun::Kind::Apply) {
        // The engine takes the safety copy itself, once the patch is known to fit: on the map's
        // file system the map as it was becomes the copy, without copying.
        work = [map = enginePath(run.map), patch = enginePath(run.patch),
                copy = enginePath(run.safetyCopy)](const ppf::Progress& progress) {
            return ppf::apply(map, patch, ppf::ApplyOptions{copy, progress});
        };
    } else {
        // The engine puts a new patch in place only when it is complete, and gives the earlier
        // one its name aside as it does; what `c -u` makes: undo data and the validation block.
        ppf::MakeOptions options;
        options.keepOldAs = run.setAside.isEmpty() ? std::string() : enginePath(run.setAside);
        work = [unmodded = enginePath(run.map), modded = enginePath(run.modded),
                patch = enginePath(run.patch), options](const ppf::Progress& progress) mutable {
            options.progress = progress;
            return ppf::make(unmodded, modded, patch, options);
        };
    }
    // The run reports back through queued events only, so connecting after the start misses nothing.
    auto job = std::make_unique<PpfRun>(std::move(work));
    QObject::connect(
        job.get(), &PpfRun::finished, job.get(),
        [this, run, ended = std::move(ended), done = std::move(done)](const ppf::Report& report) {
            ended();
            const Outcome outcome =
                run.kind == PatchRun::Kind::Apply ? finishApply(run, report) : finishMake(run, report);
            done(outcome, said(report));
        });
    return job;
}

Outcome PpfBuiltInEngine::finishApply(const PatchRun& run, const ppf::Report& report)
{
    switch (report.status) {
    case ppf::Status::Done:
        tell(dialogs_, window_, tr("The patch was applied successfully."), Icon::None,
             said(report) + QStringLiteral("\n\n") +
                 tr("Your map as it was before is kept at:\n%1")
                     .arg(QDir::toNativeSeparators(run.safetyCopy)));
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

Outcome PpfBuiltInEngine::finishMake(const PatchRun& run, const ppf::Report& report)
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

bool PpfBuiltInEngine::putBack(const PatchRun& run)
{
    // The engine wrote nothing at the patch's path; the earlier patch may have a second name
    // aside, or, where the file system has no second names, only that one.
    if (run.setAside.isEmpty() || !QFileInfo::exists(run.setAside))
        return true;
    return QFileInfo::exists(run.patch) ? QFile::remove(run.setAside)
                                        : QFile::rename(run.setAside, run.patch);
}

} // namespace brindle
