// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Creates the windows, owns them, and wires them together: no window knows another.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "frmEINI.h"
#include "frmHelp.h"
#include "frmSetup.h"
#include "platform.h"
#include "settingsfailures.h"

namespace brindle {

class frmMain;
class MapBackup;
class PpfTools;
class QuickAccess;
class UpdateCheck;

class Application : public QObject
{
    Q_OBJECT
public:
    // `exitNow` ends the process at once (a failed read of the settings file, "Exit").
    Application(Dialogs& dialogs, Services& services, std::function<void(int)> exitNow);
    ~Application() override;

    // Loads and shows the main window.
    void start();

    frmMain* mainWindow() const { return main_.get(); }
    // The other windows while they are open, else null.
    frmSetup* setupWindow() const { return setup_; }
    frmHelp* helpWindow() const { return help_; }
    frmEINI* editorWindow() const { return editor_; }

    // Each opens its window, or brings the open one forward without loading it again. Every
    // window is modeless and has no owner.
    void showSetup();
    void showHelp();
    void showEditor();

    // A file opened with Brindle (from the desktop, or handed over by a second start): brings the
    // main window forward and, for a PPF patch, starts "Apply a PPF" with it. Anything else gets
    // a message.
    void openFile(const QString& path);
    // Brings the main window in front of the others (a second start of Brindle).
    void raiseMainWindow();

private:
    // Closes the other windows, in order, before the main window goes.
    void closeOthers();
    // The chores behind the main window's action buttons.
    void createMapTools();

    Dialogs& dialogs_;
    Services& services_;
    SettingsFailureReporter failures_;
    std::unique_ptr<frmMain> main_;
    QPointer<frmSetup> setup_;
    QPointer<frmHelp> help_;
    QPointer<frmEINI> editor_;
    std::unique_ptr<MapBackup> mapBackup_;
    std::unique_ptr<PpfTools> ppfTools_;
    std::unique_ptr<QuickAccess> quickAccess_;
    std::unique_ptr<UpdateCheck> updateCheck_;
};

} // namespace brindle
