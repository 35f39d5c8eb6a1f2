#pragma once
// Creates the windows, owns them, and wires them together: no window knows another.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform.h"
#include "settingsfailures.h"

class QWidget;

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

private:
    // Closes the other windows, in order, before the main window goes.
    void closeOthers();
    // The chores behind the main window's action buttons.
    void createMapTools();

    Dialogs& dialogs_;
    Services& services_;
    SettingsFailureReporter failures_;
    std::unique_ptr<frmMain> main_;
    // The other windows, in the order they close when the main window closes.
    QList<QPointer<QWidget>> others_;
    std::unique_ptr<MapBackup> mapBackup_;
    std::unique_ptr<PpfTools> ppfTools_;
    std::unique_ptr<QuickAccess> quickAccess_;
    std::unique_ptr<UpdateCheck> updateCheck_;
};

} // namespace brindle
