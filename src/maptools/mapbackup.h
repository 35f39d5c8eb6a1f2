#pragma once
// One safety copy of a map: "Backup your current mod" copies a chosen map to
// Resources/MapBackup.bak and remembers where it came from; "Restore your backup" copies it back.

#include <QObject>

#include "outcome.h"
#include "platform.h"

class QWidget;

namespace brindle {

class MapBackup : public QObject
{
    Q_OBJECT
public:
    // Dialogs and messages show over `window`.
    MapBackup(Dialogs& dialogs, Services& services, QWidget* window);

    void cmdBackup_Click();
    void cmdRestore_Click();

    // The backup file below the program folder.
    static QString backupFile();

signals:
    void backupFinished(brindle::Outcome outcome);
    void restoreFinished(brindle::Outcome outcome);

private:
    Outcome backup();
    Outcome restore();

    Dialogs& dialogs_;
    Services& services_;
    QWidget* window_;
    FileDialogState cnd; // keeps the last map chosen
};

} // namespace brindle
