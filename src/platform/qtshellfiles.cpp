// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

#include "background.h"
#include "filecopy.h"
#include "trash.h"

namespace brindle {

namespace {

bool sameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The desktop's default program for `scheme` addresses.

} // namespace

std::unique_ptr<FileJob> QtServices::shellFileOperation(QWidget* parent, const ShellFileRequest& request)
{
    using Flag = ShellFileRequest::Flag;
    const bool ask = !request.flags.testFlag(Flag::NoConfirmation);
    const bool undo = request.flags.testFlag(Flag::AllowUndo);
    const QString from = QDir::fromNativeSeparators(request.from);
    auto ended = [](bool ok, bool cancelled = false) {
        return finishedJob<FileJob>(FileResult{ok, cancelled, {}});
    };
    auto fail = [&](const QString& what) {
        tell(dialogs_, parent, what, Icon::Critical);
        return ended(false);
    };
    auto confirm = [&](const QString& question) {
        return dialogs_.messageBox(parent, Message{question, Buttons::YesNo, Icon::Exclamation, {}, {}}) ==
               Answer::Yes;
    };

    // Only regular files: a pipe or a device would be read or replaced as if it were a map.
    const QString notAFile = tr("%1 is not a regular file, so it was left as it is.");
    if (request.operation == ShellFileRequest::Operation::Delete) {
        if (QFileInfo::exists(from) && !QFileInfo(from).isFile())
            return fail(notAFile.arg(request.from));
        if (!QFileInfo(from).isFile())
            return fail(tr("Cannot delete %1: there is no such file.").arg(request.from));
        if (ask && !confirm(tr("Are you sure you want to delete %1?").arg(request.from)))
            return ended(false, true);
        // A rename into the trash or a removal: over at once.
        if (undo) {
            QString why;
            return !moveToTrash(from, why).isEmpty()
                       ? ended(true)
                       : fail(tr("Cannot move %1 to the trash: %2").arg(request.from, why));
        }
        QFile file(from);
        return file.remove() ? ended(true)
                             : fail(tr("Cannot delete %1: %2").arg(request.from, file.errorString()));
    }

    QString to = QDir::fromNativeSeparators(request.to);
    if (QFileInfo(to).isDir())
        to = QDir(to).filePath(QFileInfo(from).fileName());
    if (QFileInfo::exists(from) && !QFileInfo(from).isFile())
        return fail(notAFile.arg(request.from));
    if (!QFileInfo(from).isFile())
        return fail(tr("Cannot copy %1: there is no such file.").arg(request.from));
    if (QFileInfo::exists(to) && !QFileInfo(to).isFile())
        return fail(notAFile.arg(QDir::toNativeSeparators(to)));
    if (sameFile(from, to))
        return fail(
            tr("Cannot copy %1: the source and the destination are the same file.").arg(request.from));
    if (ask && QFileInfo::exists(to) &&
        !confirm(tr("%1 already exists. Do you want to replace it?").arg(QDir::toNativeSeparators(to))))
        return ended(false, true);

    // The copy runs on its own thread; a copy that takes more than a moment shows its progress
    // and can be cancelled, and the window goes on meanwhile.
    std::unique_ptr<FileJob> job =
        copyInBackground(from, to, CopyOptions{undo, request.flags.testFlag(Flag::KeepTarget)});
    auto* progress = new QProgressDialog(
        tr("Copying %1 to %2").arg(QFileInfo(from).fileName(), QDir::toNativeSeparators(to)), tr("Cancel"), 0,
        1000, parent);
    progress->setWindowTitle(kAppTitle);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(500);
    progress->setAutoReset(false);
    QObject::connect(progress, &QProgressDialog::canceled, job.get(), &FileJob::cancel);
    QObject::connect(job.get(), &Job::progress, progress, [progress](qint64 done, qint64 total) {
        progress->setValue(total > 0 ? int(done * 1000 / total) : 0);
    });
    // The window goes with the job, also when its owner drops it before the end.
    QObject::connect(job.get(), &QObject::destroyed, progress, &QObject::deleteLater);
    QObject::connect(job.get(), &FileJob::finished, progress, [this, parent, progress](const FileResult& r) {
        progress->reset();
        progress->deleteLater();
        if (!r.ok && !r.cancelled)
            tell(dialogs_, parent, r.error, Icon::Critical);
    });
    progress->setValue(0);
    return job;
}

} // namespace brindle
