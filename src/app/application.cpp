// SPDX-License-Identifier: GPL-3.0-or-later
#include "application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include "bigfile.h"
#include "config.h"
#include "frmEINI.h"
#include "frmHelp.h"
#include "frmMain.h"
#include "frmSetup.h"
#include "mapbackup.h"
#include "ppftools.h"
#include "qtpath.h"
#include "quickaccess.h"
#include "updatecheck.h"

namespace brindle {

namespace {

// Shows a window in front of the others.
void bringForward(QWidget* window)
{
    // show alone leaves an already visible window where it is among the others; raise lifts it to
    // the top and activateWindow gives it the keyboard focus, so asking again for an open window
    // still brings it into view.
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// failures_ is declared before main_, so the reporter is subscribed before any window is built and
// destroyed only after the main window and the tools are gone.
Application::Application(Dialogs& dialogs, Services& services, std::function<void(int)> exitNow)
    : dialogs_(dialogs), services_(services), failures_(dialogs, std::move(exitNow))
{
    main_ = std::make_unique<frmMain>(dialogs_, services_);
    connect(main_.get(), &frmMain::closing, this, &Application::closeOthers);
    connect(main_.get(), &frmMain::setupRequested, this, &Application::showSetup);
    connect(main_.get(), &frmMain::helpRequested, this, &Application::showHelp);
    // Called once main_ exists, since every tool is given the main window and wired to its
    // buttons.
    createMapTools();
}

// A window that has already closed was deleted by WA_DeleteOnClose and its QPointer cleared, so
// data() is null and delete does nothing; the tools, declared after main_, are destroyed before
// it.
Application::~Application()
{
    // Gone without their closing handling, as after "Exit".
    delete editor_.data();
    delete help_.data();
    delete setup_.data();
}

void Application::start()
{
    // Work files that a killed Brindle or brindle-ppf left beside the settings and the map
    // backup. One look at each folder (bench_sweep): nothing a user would notice at start-up.
    const std::string folder = fileio::filePath(config::programFolder());
    fileio::removeStaleWorkFiles(folder);
    fileio::removeStaleWorkFiles(fileio::joinPath(folder, "Resources"));
    main_->Form_Load();
    main_->show();
}

void Application::createMapTools()
{
    frmMain* w = main_.get();
    mapBackup_ = std::make_unique<MapBackup>(dialogs_, services_, w);
    ppfTools_ = std::make_unique<PpfTools>(dialogs_, services_, w);
    quickAccess_ = std::make_unique<QuickAccess>(dialogs_, services_, w);
    updateCheck_ = std::make_unique<UpdateCheck>(dialogs_, services_, w);
    // A backup, a restore and a patch may all concern one map: one at a time.
    mapBackup_->setOtherMapWork([this] { return ppfTools_->isRunning(); });
    ppfTools_->setOtherMapWork([this] { return mapBackup_->isRunning(); });
    // The handler type is taken from the tool's own class, so each handler is a member with no
    // arguments; clicked's bool is dropped, and with the tool as receiver the connection ends when
    // the tool is destroyed.
    auto on = [](QPushButton* button, auto* tool, void (std::remove_pointer_t<decltype(tool)>::*handler)()) {
        connect(button, &QPushButton::clicked, tool, handler);
    };
    on(w->cmdBackupButton(), mapBackup_.get(), &MapBackup::cmdBackup_Click);
    on(w->cmdRestoreButton(), mapBackup_.get(), &MapBackup::cmdRestore_Click);
    on(w->cmdApplyPPFButton(), ppfTools_.get(), &PpfTools::cmdApplyPPF_Click);
    on(w->cmdCreatePPFButton(), ppfTools_.get(), &PpfTools::cmdCreatePPF_Click);
    on(w->cmdFTPButton(), quickAccess_.get(), &QuickAccess::cmdFTP_Click);
    on(w->cmdOMFButton(), quickAccess_.get(), &QuickAccess::cmdOMF_Click);
    on(w->cmdOnlineButton(), quickAccess_.get(), &QuickAccess::cmdOnline_Click);
    on(w->websiteButton(), quickAccess_.get(), &QuickAccess::cmdWebsite_Click);
    on(w->cmdUpdateButton(), updateCheck_.get(), &UpdateCheck::cmdUpdate_Click);
}

void Application::showSetup()
{
    // setup_ is null before the first call and again after the window closes, because
    // WA_DeleteOnClose deletes it and the QPointer clears; only then is a new window built and
    // loaded.
    if (!setup_) {
        setup_ = new frmSetup(dialogs_);
        setup_->setAttribute(Qt::WA_DeleteOnClose);
        frmMain* main = main_.get();
        connect(setup_, &frmSetup::boxVisibilityChanged, main, &frmMain::setBoxVisible);
        connect(setup_, &frmSetup::linkBoxesChanged, main, &frmMain::LoadLinkBoxes);
        connect(setup_, &frmSetup::siteNameChanged, main, &frmMain::setWebsiteCaption);
        connect(setup_, &frmSetup::editorRequested, this, &Application::showEditor);
        setup_->Form_Load();
    }
    bringForward(setup_);
}

void Application::showHelp()
{
    if (!help_) {
        help_ = new frmHelp(dialogs_, services_);
        help_->setAttribute(Qt::WA_DeleteOnClose);
    }
    bringForward(help_);
}

void Application::showEditor()
{
    if (!editor_) {
        editor_ = new frmEINI(dialogs_, services_);
        editor_->setAttribute(Qt::WA_DeleteOnClose);
        // The editor ends the program through the main window's own close, the same way as when
        // the user closes it.
        connect(editor_, &frmEINI::endProgramRequested, main_.get(), &QWidget::close);
        editor_->Form_Load();
    }
    bringForward(editor_);
}

void Application::raiseMainWindow()
{
    // Raising and activating alone would not restore a minimized window.
    if (main_->isMinimized())
        main_->showNormal();
    bringForward(main_.get());
}

void Application::openFile(const QString& path)
{
    // A dialog of another chore is open: this one waits until it is answered.
    if (QApplication::activeModalWidget()) {
        // Retries every 250 ms while a modal dialog is open: a message answered after 600 ms lets
        // the try at 750 ms go on. The timer is bound to this, so retries stop if the Application
        // is destroyed.
        QTimer::singleShot(250, this, [this, path] { openFile(path); });
        return;
    }
    bringForward(main_.get());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tell(dialogs_, main_.get(),
             tr("Brindle cannot open %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()),
             Icon::Exclamation);
        return;
    }
    // A file shorter than five bytes reads fewer and fails every comparison; only the three
    // signatures shown pass, so a file beginning PPF40 is refused.
    const QByteArray signature = file.read(5);
    if (signature != "PPF10" && signature != "PPF20" && signature != "PPF30") {
        tell(dialogs_, main_.get(),
             tr("%1 is not a PPF patch. Brindle opens PPF patches only.").arg(QDir::toNativeSeparators(path)),
             Icon::Exclamation);
        return;
    }
    ppfTools_->applyPatch(QFileInfo(path).absoluteFilePath());
}

// Each QPointer is null once its window has closed, so only open windows get close(); the casts
// give the three pointer types one element type for the list.
void Application::closeOthers()
{
    // Setup first: its closing refills the main window's boxes while that still exists.
    for (QWidget* window :
         {static_cast<QWidget*>(setup_), static_cast<QWidget*>(help_), static_cast<QWidget*>(editor_)})
        if (window)
            window->close();
}

} // namespace brindle
