// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One safety copy of a map: "Backup your current mod" copies a chosen map to
// Resources/MapBackup.bak and remembers where it came from; "Restore your backup" copies it back.

#include <QObject>
#include <memory>

#include "outcome.h"
#include "platform.h"

#include <functional>
#include <optional>

class QWidget;

namespace brindle {

class MapBackup : public QObject
{
    Q_OBJECT
public:
    // Dialogs and messages show over `window`.
    MapBackup(Dialogs& dialogs, Services& services, QWidget* window);

    // Each reports by its signal once its copy has ended. While one copy runs, neither starts
    // another: the user is told to wait.
    void cmdBackup_Click();
    void cmdRestore_Click();
    bool isRunning() const { return job_ != nullptr; }
    // Other work on maps (a patch being applied or made): while it runs, no copy starts.
    void setOtherMapWork(std::function<bool()> running) { otherMapWork_ = std::move(running); }

    // The backup file below the program folder.
    static QString backupFile();

signals:
    void backupFinished(brindle::Outcome outcome);
    void restoreFinished(brindle::Outcome outcome);

private:
    // The copy's request, or nullopt when the click ends here (with `outcome`).
    std::optional<ShellFileRequest> backupRequest(Outcome& outcome);
    std::optional<ShellFileRequest> restoreRequest(Outcome& outcome);
    bool alreadyRunning();
    // Hands `copy` to the shell; `ended` gets how it went once it is over.
    void run(const ShellFileRequest& copy, std::function<void(const FileResult&)> ended);
    // The backup of `map` was made: remembers it.
    Outcome remember(const QString& map);

    Dialogs& dialogs_;
    Services& services_;
    QWidget* window_;
    FileDialogState cnd;           // keeps the last map chosen
    std::unique_ptr<FileJob> job_; // the copy under way
    std::function<bool()> otherMapWork_;
};

} // namespace brindle
