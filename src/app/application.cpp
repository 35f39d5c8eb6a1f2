#include "application.h"

#include "frmMain.h"

namespace brindle {

Application::Application(Dialogs& dialogs, Services& services, std::function<void(int)> exitNow)
    : dialogs_(dialogs), services_(services), failures_(dialogs, std::move(exitNow))
{
    main_ = std::make_unique<frmMain>(dialogs_, services_);
    connect(main_.get(), &frmMain::closing, this, &Application::closeOthers);
}

Application::~Application() = default;

void Application::start()
{
    main_->Form_Load();
    main_->show();
}

void Application::closeOthers()
{
    for (const QPointer<QWidget>& window : std::as_const(others_))
        if (window)
            window->close();
}

} // namespace brindle
