// SPDX-License-Identifier: GPL-3.0-or-later
#include "mapbackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "config.h"
#include "fileio.h"
#include "qtpath.h"

namespace brindle {

MapBackup::MapBackup(Dialogs& dialogs, Services& services, QWidget* window)
    : dialogs_(dialogs), services_(services), window_(window)
{
}

QString MapBackup::backupFile()
{
    return config::programPath(QStringLiteral("\\Resources\\MapBackup.bak"));
}

void MapBackup::cmdBackup_Click()
{
    Outcome outcome = Outcome::Failed;
    const std::optional<ShellFileRequest> copy = alreadyRunning() ? std::nullopt : backupRequest(outcome);
    if (!copy) {
        emit backupFinished(outcome);
        return;
    }
    // Only a backup that was made may be remembered: otherwise a restore would put the previous
    // map's backup over this one.
    run(*copy, [this, map = copy->from](const FileResult& result) {
        emit backupFinished(result.ok          ? remember(map)
                            : result.cancelled ? Outcome::Cancelled
                                               : Outcome::Failed);
    });
}

void MapBackup::cmdRestore_Click()
{
    Outcome outcome = Outcome::Failed;
    const std::optional<ShellFileRequest> copy = alreadyRunning() ? std::nullopt : restoreRequest(outcome);
    if (!copy) {
        emit restoreFinished(outcome);
        return;
    }
    run(*copy, [this](const FileResult& result) {
        emit restoreFinished(result.ok          ? Outcome::Done
                             : result.cancelled ? Outcome::Cancelled
                                                : Outcome::Failed);
    });
}

bool MapBackup::alreadyRunning()
{
    if (otherMapWork_ && otherMapWork_()) {
        tell(dialogs_, window_, tr("A PPF tool is still running. Please wait until it has finished."),
             Icon::Exclamation);
        return true;
    }
    if (!isRunning())
        return false;
    tell(dialogs_, window_,
         tr("A backup or restore is still being copied. Please wait until it has finished."),
         Icon::Exclamation);
    return true;
}

void MapBackup::run(const ShellFileRequest& copy, std::function<void(const FileResult&)> ended)
{
    job_ = services_.shellFileOperation(window_, copy);
    connect(job_.get(), &FileJob::finished, this, [this, ended = std::move(ended)](const FileResult& result) {
        // The job is inside its own signal: it goes once control is back in the event loop.
        job_.release()->deleteLater();
        ended(result);
    });
}

std::optional<ShellFileRequest> MapBackup::backupRequest(Outcome& outcome)
{
    outcome = Outcome::Failed;
    tell(dialogs_, window_,
         tr("Please locate the Halo 2 map file you want to backup. For more information on how this "
            "works, please see help on the main window."));
    if (!dialogs_.showOpenDialog(window_, cnd)) {
        outcome = Outcome::Cancelled;
        return std::nullopt;
    }
    const QString map = cnd.fileName;
    // The path is what a restore writes to: one the settings file would give back changed could
    // send the restore to another file.
    if (!config::canStoreAsIs(map)) {
        tell(dialogs_, window_,
             tr("This map's name begins or ends with a blank, or holds a line break, so Brindle could not "
                "remember it exactly. Please rename the map and make the backup again. Nothing was copied."),
             Icon::Exclamation, QDir::toNativeSeparators(map));
        return std::nullopt;
    }
    if (config::isOwnFile(map)) {
        tell(dialogs_, window_, tr("This is one of Brindle's own files, not a map. Nothing was copied."),
             Icon::Exclamation, QDir::toNativeSeparators(map));
        return std::nullopt;
    }
    // A new backup that could not be remembered would be restored over the previous map.
    if (fileio::Error why;
        !fileio::mayReplace(fileio::filePath(config::settingsFilePath()), why)) {
        tell(dialogs_, window_,
             tr("Brindle cannot write its settings file, so it could not remember which map the backup "
                "belongs to. Nothing was copied."),
             Icon::Exclamation,
             QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(config::settingsFilePath()),
                                          fileio::qtPath(why.reason)));
        return std::nullopt;
    }

    QDir().mkpath(QFileInfo(backupFile()).absolutePath());
    return ShellFileRequest{ShellFileRequest::Operation::Copy, map, backupFile(),
                            ShellFileRequest::Flag::AllowUndo};
}

Outcome MapBackup::remember(const QString& map)
{
    if (!config::write(config::kBackupPath, map)) {
        // Whatever the file now holds may name another map; better no restore than a wrong one.
        config::write(config::kBackupPath, QString());
        tell(dialogs_, window_,
             tr("The backup was made, but Brindle could not remember which map it belongs to. Do not "
                "use \"Restore your backup\" until a backup has been made again."),
             Icon::Exclamation, QDir::toNativeSeparators(map));
        return Outcome::Failed;
    }
    return Outcome::Done;
}

std::optional<ShellFileRequest> MapBackup::restoreRequest(Outcome& outcome)
{
    outcome = Outcome::Failed;
    // Read back whole: a cut path would name another file.
    const QString map = config::read(config::kBackupPath);
    const QString shownMap = QDir::toNativeSeparators(map);
    auto refuse = [&](const QString& why) {
        tell(dialogs_, window_, why + QLatin1Char(' ') + tr("Nothing was restored."), Icon::Exclamation,
             shownMap);
        return std::nullopt;
    };
    if (map.isEmpty()) {
        tell(dialogs_, window_,
             tr("No backup has been made yet, so there is nothing to restore. Use \"Backup your "
                "current mod\" first."),
             Icon::Exclamation);
        return std::nullopt;
    }
    // What a backup stores is a full path; anything else was edited by hand and would depend on
    // where Brindle happens to run.
    if (QFileInfo(map).isRelative())
        return refuse(tr("The remembered map is not a full path."));
    if (config::isOwnFile(map))
        return refuse(tr("The remembered map is one of Brindle's own files."));
    const QFileInfo target(map);
    if (target.isDir())
        return refuse(tr("The remembered map is a folder."));
    if (target.exists() && !target.isFile())
        return refuse(tr("The remembered map is not a regular file."));
    if (fileio::Error why; !fileio::mayReplace(fileio::filePath(map), why))
        return refuse(tr("The remembered map cannot be replaced: %1.")
                          .arg(fileio::qtPath(why.reason)));

    const Answer answer = dialogs_.messageBox(
        window_, Message{tr("This action will overwrite your current map file. Continue anyway?") +
                             QStringLiteral("\n\n") + shownMap,
                         Buttons::YesNo,
                         Icon::None,
                         {},
                         {}});
    if (answer != Answer::Yes) {
        outcome = Outcome::Cancelled;
        return std::nullopt;
    }

    if (!QFileInfo(backupFile()).isFile()) {
        tell(dialogs_, window_,
             tr("The backup file is missing, so there is nothing to restore. Your map was not touched."),
             Icon::Exclamation, QDir::toNativeSeparators(backupFile()));
        return std::nullopt;
    }
    // The map being replaced goes to the trash, as with a backup, and the file keeps its
    // permissions and owner.
    return ShellFileRequest{ShellFileRequest::Operation::Copy, backupFile(), map,
                            ShellFileRequest::Flag::NoConfirmation | ShellFileRequest::Flag::AllowUndo |
                                ShellFileRequest::Flag::KeepTarget};
}

} // namespace brindle
