// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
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
    // Converts a Qt path, with native separators, to the std::string form that the ppf calls take.
    // start converts every path this way while it builds the work, before the work runs in the
    // background.
    return fileio::filePath(QDir::toNativeSeparators(path));
}

// Gives the free functions below a tr() in the brindle::PpfTools context, the same context the
// engines declare, so these texts are translated together with theirs.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(brindle::PpfTools)
};

QString number(std::uint64_t n)
{
    return QString::number(n);
}

QString shownPath(const std::string& path)
{
    return QDir::toNativeSeparators(fileio::qtPath(path));
}

// The singular text is used only for exactly one: 1 gives "1 record", 0 gives "0 records" and 12
// gives "12 records".
QString recordsText(std::uint64_t n)
{
    return n == 1 ? Texts::tr("1 record") : Texts::tr("%1 records").arg(number(n));
}

// The version's numeric value becomes the major number: a value of 3 gives "PPF 3.0".
QString versionText(ppf::Version v)
{
    return QStringLiteral("PPF %1.0").arg(static_cast<int>(v));
}

// Upper-case hexadecimal with a 0x prefix, shown beside decimal offsets: 1024 gives "0x400".
QString hex(std::uint64_t v)
{
    return QStringLiteral("0x") + QString::number(v, 16).toUpper();
}

// What is wrong with a damaged patch.
QString damage(const ppf::Report& r)
{
    using ppf::Code;
    // Formatted once, because several of the damage texts below name the patch's version.
    const QString version = versionText(r.patch.version);
    switch (r.code) {
    case Code::NotAPatch:
        return Texts::tr("it is not a PPF patch: it does not begin with PPF10, PPF20 or PPF30");
    case Code::HeaderCutShort:
        return Texts::tr("it ends inside its header (%1 of %2 bytes)")
            .arg(number(r.found), number(r.expected));
    case Code::BlockCutShort:
        return Texts::tr("it ends inside its validation block (%1 of %2 bytes)")
            .arg(number(r.found), number(r.expected));
    case Code::EncodingMismatch:
        // The first arg() fills %1 and %2, and the second fills %3 with the encoding byte this
        // version should carry, its numeric value minus one. For a value of 3 the text reads "PPF
        // 3.0 has 2".
        return Texts::tr(
                   "its header is inconsistent: it begins as %1 but its encoding byte is %2 (%1 has %3)")
            .arg(version, number(r.found))
            .arg(static_cast<int>(r.patch.version) - 1);
    case Code::FlagsDamaged:
        return Texts::tr(
                   "its header is damaged: the validation and undo flags must be 0 or 1, they are %1 and %2")
            .arg(number(r.found), number(r.found2));
    case Code::UnknownImageType:
        return Texts::tr("its validation block is for an unknown image type (%1), so it cannot be checked")
            .arg(number(r.found));
    case Code::DizLengthWidth:
        return Texts::tr(
                   "its FILE_ID.DIZ area ends in a length field of %1 bytes, where %2 has %3; where its "
                   "records end is ambiguous, so it is not used")
            .arg(number(r.found), version, number(r.expected));
    case Code::DizLengthMismatch:
        return Texts::tr(
                   "its FILE_ID.DIZ area gives a text length of %1 bytes that does not lead to the area's "
                   "beginning; where its records end is ambiguous, so it is not used")
            .arg(number(r.found));
    case Code::DizUnclosed:
        return Texts::tr("record %1 (at byte %2) is the start of a FILE_ID.DIZ area whose end is missing or "
                         "damaged")
            .arg(number(r.record), number(r.at));
    case Code::RecordCutShort:
        // An expected length of zero means the needed size is not known. The shorter text then
        // leaves it out, and %3 is the distance to the end of the records.
        return r.expected
                   ? Texts::tr("record %1 (at byte %2) is cut short: it needs %3 bytes, the records end %4 "
                               "bytes after its start")
                         .arg(number(r.record), number(r.at), number(r.expected), number(r.found))
                   : Texts::tr("record %1 (at byte %2) is cut short: the records end %3 bytes after its "
                               "start")
                         .arg(number(r.record), number(r.at), number(r.found));
    // Any code not listed here, including the non-damage codes, is shown by its untranslated
    // library name.
    default:
        return QString::fromLatin1(ppf::codeName(r.code));
    }
}

// The engine's report, for the user.
QString said(const ppf::Report& r)
{
    using ppf::Code;
    // Which file `r.file` names depends on the code: the texts below use it as the map, the patch
    // or the newly made file.
    const QString file = shownPath(r.file);
    switch (r.code) {
    // Applied and Undone share one text. The quoted description is added only when the patch
    // carries a non-empty one.
    case Code::Applied:
    case Code::Undone:
        return (r.patch.description.empty()
                    ? Texts::tr("Patched: %1 of the %2 patch applied to %3.")
                          .arg(recordsText(r.records), versionText(r.patch.version), file)
                    : Texts::tr("Patched: %1 of the %2 patch \"%3\" applied to %4.")
                          .arg(recordsText(r.records), versionText(r.patch.version),
                               QString::fromStdString(r.patch.description), file));
    case Code::Made:
        // For Made, `found` counts the bytes added at the end; when it is zero, that part is left
        // out.
        return r.found > 0 ? Texts::tr("Made %1: %2, %3 bytes added at the end.")
                                 .arg(file, recordsText(r.records), number(r.found))
                           : Texts::tr("Made %1: %2.").arg(file, recordsText(r.records));
    case Code::Described:
        return Texts::tr("%1 patch: %2.").arg(versionText(r.patch.version), recordsText(r.records));
    case Code::NoChanges:
        return Texts::tr("The patch holds no changes: the map was not touched.");
    case Code::AlreadyApplied:
        return Texts::tr("The map is already patched: it holds every byte of this patch.");
    case Code::AlreadyUndone:
        return Texts::tr("The map already holds the bytes from before the patch: nothing to undo.");
    case Code::SameFiles:
        return Texts::tr("The two files are the same: no patch was written.");
    case Code::Cancelled:
        return Texts::tr("Cancelled: nothing was changed.");
    case Code::NotAPatch:
    case Code::HeaderCutShort:
    case Code::BlockCutShort:
    case Code::EncodingMismatch:
    case Code::FlagsDamaged:
    case Code::UnknownImageType:
    case Code::DizLengthWidth:
    case Code::DizLengthMismatch:
    case Code::DizUnclosed:
    case Code::RecordCutShort:
        // Every damage code gets the same frame, with damage() supplying the part after the colon.
        return Texts::tr("The patch %1 was not used: %2.").arg(file, damage(r));
    case Code::NoUndoData:
        return Texts::tr("The patch %1 holds no undo data (%2), so it cannot be undone.")
            .arg(file, versionText(r.patch.version));
    case Code::MapNotChangeable:
        return Texts::tr("The map %1 cannot be changed: %2.").arg(file, QString::fromStdString(r.reason));
    case Code::SizeMismatch:
        return Texts::tr("The patch does not fit this map: it was made for a file of %1 bytes, %2 has %3.")
            .arg(number(r.expected), file, number(r.found));
    case Code::SafetyCopyIsMap:
        return Texts::tr("The safety copy cannot be the map itself (%1).").arg(file);
    case Code::RecordPastEnd:
        return Texts::tr(
                   "The patch does not fit this map: record %1 writes at byte %2 (%3), past the end of the "
                   "map (%4 bytes).")
            .arg(number(r.record), number(r.at), hex(r.at), number(r.found));
    case Code::ValidationFailed:
        return Texts::tr(
                   "The patch does not fit this map: the 1024 bytes at %1 are not those of the file the "
                   "patch was made from (validation failed).")
            .arg(hex(r.at));
    case Code::DescriptionTooLong:
        return Texts::tr("The description is %1 bytes long; a patch holds at most %2.")
            .arg(number(r.found), number(r.expected));
    case Code::FileIdDizTooLong:
        return Texts::tr("The FILE_ID.DIZ text is %1 bytes long; a patch holds at most %2.")
            .arg(number(r.found), number(r.expected));
    case Code::BadImageType:
        return Texts::tr("The image type must be 0 (BIN) or 1 (GI).");
    case Code::ModdedShorter:
        return Texts::tr(
                   "The modded file (%1 bytes) is shorter than the unmodded one (%2 bytes): a PPF 3.0 patch "
                   "cannot make a file shorter.")
            .arg(number(r.found), number(r.expected));
    case Code::PatchOverInput:
        return Texts::tr("The patch cannot be written over %1.").arg(file);
    case Code::FileError:
        return QString::fromStdString(r.reason);
    case Code::PatchEndedEarly:
        return Texts::tr("The patch %1 ended early while it was read.").arg(file);
    case Code::PatchChanged:
        return Texts::tr("The patch changed while it was applied.");
    case Code::MapChangedSize:
        return Texts::tr("%1 changed its size while it was copied.").arg(file);
    case Code::FilesChangedSize:
        return Texts::tr("The files changed their size while they were read.");
    case Code::NoSpace:
        return Texts::tr("Not enough free space beside %1 for the patched copy: %2 MB needed, %3 MB free.")
            .arg(file, number(r.expected / (1024 * 1024) + 1), number(r.found / (1024 * 1024)));
    case Code::SafetyCopyFailed:
        return Texts::tr("Cannot make the safety copy: %1").arg(QString::fromStdString(r.reason));
    }
    // Reached only by a code value that the switch does not list, which is then shown by its
    // library name.
    return QString::fromLatin1(ppf::codeName(r.code));
}

} // namespace

// Builds the library call as the `Work` that PpfRun starts at once. The paths and options are
// captured by value, so the work does not refer to `run` afterwards.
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
        // An empty keepOldAs means there is no earlier patch to keep. PpfTools sets `setAside`
        // only when a file was already at the patch path.
        options.keepOldAs = run.setAside.isEmpty() ? std::string() : enginePath(run.setAside);
        work = [unmodded = enginePath(run.map), modded = enginePath(run.modded),
                patch = enginePath(run.patch), options](const ppf::Progress& progress) mutable {
            // The lambda is mutable so that this assignment can change its own captured copy of
            // the options.
            options.progress = progress;
            return ppf::make(unmodded, modded, patch, options);
        };
    }
    // The run reports back through queued events only, so connecting after the start misses nothing.
    auto job = std::make_unique<PpfRun>(std::move(work));
    // The job is the context object, so the connection goes away with the job. The lambda also
    // holds `this`, so the engine has to outlive the job; PpfTools keeps it in `engine_` beside
    // `job_`.
    QObject::connect(
        job.get(), &PpfRun::finished, job.get(),
        [this, run, ended = std::move(ended), done = std::move(done)](const ppf::Report& report) {
            // The run is over before anything is shown. For PpfTools this releases the job and
            // closes the working window before the result dialog appears.
            ended();
            const Outcome outcome =
                run.kind == PatchRun::Kind::Apply ? finishApply(run, report) : finishMake(run, report);
            // What is handed on is the engine's report text, not the dialog text.
            done(outcome, said(report));
        });
    return job;
}

// Done and NothingToDo both count as Done, the second telling the user that the map was untouched.
// Only Cancelled yields Cancelled. Refused and Failed fall through to the single failure message.
Outcome PpfBuiltInEngine::finishApply(const PatchRun& run, const ppf::Report& report)
{
    switch (report.status) {
    case ppf::Status::Done:
        // The detail pairs the report with the location of the map as it was before, which the run
        // kept at the safety copy's path.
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

// Unlike apply, NothingToDo counts as not made here. Every case goes through endMake, which
// decides what happens to an earlier patch.
Outcome PpfBuiltInEngine::finishMake(const PatchRun& run, const ppf::Report& report)
{
    switch (report.status) {
    case ppf::Status::Done:
        return endMake(run, true, {}, false, said(report));
    case ppf::Status::Cancelled:
        // A cancel carries no detail. endMake shows it without the warning icon if putBack
        // succeeds.
        return endMake(run, false, tr("Making the PPF was stopped."), true, {});
    case ppf::Status::NothingToDo:
    case ppf::Status::Refused:
    case ppf::Status::Failed:
        break;
    }
    return endMake(run, false, tr("The PPF was not made. %1").arg(said(report)), false, {});
}

// Runs only after a make that did not succeed. Without an earlier patch, or with its aside name
// already gone, there is nothing to do. If the patch path still exists, only the extra aside name
// is removed; otherwise the aside name is renamed back to the patch path. The result is the
// success of that Qt call.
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
