// SPDX-License-Identifier: GPL-3.0-or-later
#include "filecopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <filesystem>

#include "background.h"
#include "bigfile.h"
#include "qtpath.h"
#include "trash.h"

namespace brindle {

namespace {

struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(brindle::QtServices)
};

std::string filePath(const QString& path)
{
    return fileio::filePath(QDir::toNativeSeparators(path));
}

QString said(const std::string& reason)
{
    return QString::fromStdString(reason);
}

bool sameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Where the file being replaced waits, for a moment, on its way to the trash: in its own folder,
// so that it is a second name of the same file, not a copy.
QString asideName(const QString& to)
{
    const QFileInfo info(to);
    return info.dir().filePath(QStringLiteral(".%1.replaced").arg(info.fileName()));
}

// Whether the source is still the version whose copy was made.
bool unchanged(const fileio::StatResult& before, const fileio::StatResult& after)
{
    return after.status == fileio::StatStatus::Regular && after.stamp.size == before.stamp.size &&
           after.stamp.modifiedNs == before.stamp.modifiedNs;
}

fileio::Result copyStable(const QString& from, const QString& to, const CopyOptions& options,
                          const fileio::Progress& progress, QString& trashProblem)
{
    fileio::Result r;
    auto failed = [&r](std::string reason = {}) {
        r.outcome = fileio::Outcome::Failed;
        if (!reason.empty())
            r.error.reason = std::move(reason);
        return r;
    };
    auto cancelled = [&r] {
        r.outcome = fileio::Outcome::Cancelled;
        return r;
    };
    const std::string source = filePath(from), destination = filePath(to);
    fileio::InputFile in;
    if (!in.open(source, r.error))
        return failed();
    const fileio::StatResult before = fileio::statFile(source);
    const std::uint64_t total = in.size();
    if (!progress(0, total))
        return cancelled();
    const bool replacing = fileio::statFile(destination).status != fileio::StatStatus::Missing;
    fileio::WorkFile out;
    if (!out.create(destination, r.error, options.keepTargetPermissions && replacing ? nullptr : &in))
        return failed();
    if (!out.cloneFrom(in)) {
        const auto space = fileio::freeSpace(out.destination(), r.error);
        if (space && *space < total)
            return failed("not enough free space for a copy of " + source + " beside " + destination + ": " +
                          std::to_string(total) + " bytes needed, " + std::to_string(*space) + " free");
        r = out.copyFrom(in, [&](std::uint64_t copied) { return progress(copied, total); });
        if (!r.ok())
            return r;
    }
    if (!progress(total, total))
        return cancelled();
    // A map that a game or an editor writes meanwhile would give a copy of neither version.
    if (out.size() != total || !unchanged(before, fileio::statFile(source)))
        return failed(source + " changed while it was copied; copy it again once nothing writes to it");

    if (!options.trashReplaced || !replacing) {
        if (!out.commit(r.error))
            return failed();
        return r;
    }
    // The replaced file keeps a second name until the copy is in place, and only then goes to the
    // trash: at no moment is there no file at `to`.
    const QString aside = asideName(to);
    if (!out.commit(r.error, filePath(aside)))
        return failed();
    if (moveToTrash(aside, trashProblem, to).isEmpty()) {
        // No trash: the replaced file comes back, as the copy would otherwise destroy it.
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(aside.toStdU16String()),
                                std::filesystem::path(to.toStdU16String()), ec);
        return failed();
    }
    return r;
}

FileResult copyResult(const QString& from, const QString& to, const CopyOptions& options,
                      const fileio::Progress& progress)
{
    const QString shownFrom = QDir::toNativeSeparators(from), shownTo = QDir::toNativeSeparators(to);
    FileResult result;
    if (sameFile(from, to)) {
        result.error =
            Texts::tr("Cannot copy %1: the source and the destination are the same file.").arg(shownFrom);
        return result;
    }
    QString trashProblem;
    const fileio::Result r = copyStable(from, to, options, progress, trashProblem);
    switch (r.outcome) {
    case fileio::Outcome::Done:
        result.ok = true;
        break;
    case fileio::Outcome::Cancelled:
        result.cancelled = true;
        result.error = Texts::tr("The copy was cancelled; %1 is as it was.").arg(shownTo);
        break;
    case fileio::Outcome::Failed:
        result.error =
            !trashProblem.isEmpty()
                ? Texts::tr("Cannot move %1 to the trash: %2").arg(shownTo, trashProblem)
                : Texts::tr("Cannot copy %1 to %2: %3").arg(shownFrom, shownTo, said(r.error.reason));
        break;
    }
    return result;
}

} // namespace

FileResult copyNow(const QString& from, const QString& to, const CopyOptions& options,
                   const fileio::Progress& progress)
{
    return copyResult(
        from, to, options, progress ? progress : [](std::uint64_t, std::uint64_t) { return true; });
}

std::unique_ptr<FileJob> copyInBackground(const QString& from, const QString& to, const CopyOptions& options)
{
    return std::make_unique<BackgroundJob<FileJob, FileResult>>(
        [from, to, options](const fileio::Progress& progress) {
            return copyNow(from, to, options, progress);
        });
}

} // namespace brindle
