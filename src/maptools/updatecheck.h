// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Check for Program Updates": asks the update server which release is current and says whether
// it differs from this one. The window stays usable while it waits; Cancel stops the wait.

#include <QObject>
#include <chrono>
#include <memory>

#include "config.h"
#include "platform.h"

class QWidget;

namespace brindle {

class WorkingWindow;

struct UpdateServer
{
    QString host = config::kUpdateHost;
    int port = config::kUpdatePort;
};

enum class UpdateOutcome
{
    UpToDate,
    NewerRelease,
    Failed, // no answer, or not a release number: the user was told why
    Cancelled
};

class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    // Messages show over `window`. The request must be over within `timeout`; the waiting window
    // shows after `workingDelay`.
    UpdateCheck(Dialogs& dialogs, Services& services, QWidget* window, UpdateServer server = {},
                std::chrono::milliseconds timeout = std::chrono::seconds(60),
                std::chrono::milliseconds workingDelay = std::chrono::milliseconds(500));
    ~UpdateCheck() override;

    void cmdUpdate_Click();

    bool isChecking() const { return job_ != nullptr; }
    QString checkAddress() const;
    static QString downloadAddress();

signals:
    void finished(brindle::UpdateOutcome outcome);

private:
    void answered(const HttpResult& result);
    UpdateOutcome judge(const HttpResult& result);

    Dialogs& dialogs_;
    Services& services_;
    QWidget* window_;
    UpdateServer server_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds workingDelay_;
    std::unique_ptr<HttpJob> job_;
    std::unique_ptr<WorkingWindow> working_;
};

} // namespace brindle

Q_DECLARE_METATYPE(brindle::UpdateOutcome)
