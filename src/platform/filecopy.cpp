#include "filecopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

// The copy that replaces a file only after that file went to the trash.
fileio::Result copyOverTrashed(const QString& from, const QString& to, const fileio::Progress& progress,
                               QString& trashProblem)
{
    fileio::Result r;
    auto failed = [&r] {
        r.outcome = fileio::Outcome::Failed;
        return r;
    };
    fileio::InputFile in;
    if (!in.open(filePath(from), r.error))
        return failed();
    fileio::WorkFile out;
    if (!out.create(filePath(to), r.error, &in))
        return failed();
    const std::uint64_t total = in.size();
    if (!out.cloneFrom(in)) {
        r = out.copyFrom(in, [&](std::uint64_t copied) { return progress(copied, total); });
        if (!r.ok())
            return r;
    }
    if (!progress(total, total)) {
        r.outcome = fileio::Outcome::Cancelled;
        return r;
    }
    QString trashed;
    if (QFileInfo::exists(to)) {
        trashed = moveToTrash(to, trashProblem);
        if (trashed.isEmpty())
            return failed();
    }
    if (!out.commit(r.error)) {
        if (!trashed.isEmpty())
            untrash(trashed, to);
        return failed();
    }
    return r;
}

FileResult copyNow(const QString& from, const QString& to, bool trashReplaced,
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
    const fileio::Result r = trashReplaced ? copyOverTrashed(from, to, progress, trashProblem)
                                           : fileio::durableCopy(filePath(from), filePath(to), progress);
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

std::unique_ptr<FileJob> copyInBackground(const QString& from, const QString& to, bool trashReplaced)
{
    return std::make_unique<BackgroundJob<FileJob, FileResult>>(
        [from, to, trashReplaced](const fileio::Progress& progress) {
            return copyNow(from, to, trashReplaced, progress);
        });
}

} // namespace brindle
