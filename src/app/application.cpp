#include "application.h"

#include <QPushButton>

#include "frmMain.h"
#include "mapbackup.h"
#include "ppftools.h"
#include "quickaccess.h"
#include "updatecheck.h"

namespace brindle {

Application::Application(Dialogs& dialogs, Services& services, std::function<void(int)> exitNow)
    : dialogs_(dialogs), services_(services), failures_(dialogs, std::move(exitNow))
{
    main_ = std::make_unique<frmMain>(dialogs_, services_);
    connect(main_.get(), &frmMain::closing, this, &Application::closeOthers);
    createMapTools();
}

Application::~Application() = default;

void Application::start()
{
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

void Application::closeOthers()
{
    for (const QPointer<QWidget>& window : std::as_const(others_))
        if (window)
            window->close();
}

} // namespace brindle
