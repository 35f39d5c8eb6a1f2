#include "mapbackup.h"

#include <QDir>
#include <QFileInfo>

#include "config.h"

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
    emit backupFinished(backup());
}

void MapBackup::cmdRestore_Click()
{
    emit restoreFinished(restore());
}

Outcome MapBackup::backup()
{
    tell(dialogs_, window_,
         tr("Please locate the Halo 2 map file you want to backup. For more information on how this "
            "works, please see help on the main window."));
    if (!dialogs_.showOpenDialog(window_, cnd))
        return Outcome::Cancelled;
    const QString map = cnd.fileName;

    QDir().mkpath(QFileInfo(backupFile()).absolutePath());
    ShellFileRequest copy{ShellFileRequest::Operation::Copy, map, backupFile(),
                          ShellFileRequest::Flag::AllowUndo};
    // Only a backup that was made may be remembered: otherwise a restore would put the previous
    // map's backup over this one.
    if (!services_.shellFileOperation(window_, copy))
        return Outcome::Failed;
    config::write(config::kBackupPath, map);
    if (config::read(config::kBackupPath) != map) {
        tell(dialogs_, window_,
             tr("The backup was made, but Brindle could not remember which map it belongs to. Do not "
                "use \"Restore your backup\" until a backup has been made again."),
             Icon::Exclamation, QDir::toNativeSeparators(map));
        return Outcome::Failed;
    }
    return Outcome::Done;
}

Outcome MapBackup::restore()
{
    const Answer answer = dialogs_.messageBox(
        window_, Message{tr("This action will overwrite your current map file. Continue anyway?"),
                         Buttons::YesNo,
                         Icon::None,
                         {},
                         {}});
    if (answer != Answer::Yes)
        return Outcome::Cancelled;

    // Read back whole: a cut path would name another file.
    const QString map = config::read(config::kBackupPath);
    if (map.isEmpty()) {
        tell(dialogs_, window_,
             tr("No backup has been made yet, so there is nothing to restore. Use \"Backup your "
                "current mod\" first."),
             Icon::Exclamation);
        return Outcome::Failed;
    }
    if (!QFileInfo(backupFile()).isFile()) {
        tell(dialogs_, window_,
             tr("The backup file is missing, so there is nothing to restore. Your map was not touched."),
             Icon::Exclamation, QDir::toNativeSeparators(backupFile()));
        return Outcome::Failed;
    }
    ShellFileRequest copy{ShellFileRequest::Operation::Copy, backupFile(), map,
                          ShellFileRequest::Flag::NoConfirmation};
    return services_.shellFileOperation(window_, copy) ? Outcome::Done : Outcome::Failed;
}

} // namespace brindle
