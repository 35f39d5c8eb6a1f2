// SPDX-License-Identifier: GPL-3.0-or-later
#include "updatecheck.h"

#include "version.h"
#include "workingwindow.h"

namespace brindle {

UpdateCheck::UpdateCheck(Dialogs& dialogs, Services& services, QWidget* window, UpdateServer server,
                         std::chrono::milliseconds timeout, std::chrono::milliseconds workingDelay)
    : dialogs_(dialogs), services_(services), window_(window), server_(std::move(server)), timeout_(timeout),
      workingDelay_(workingDelay)
{
}

UpdateCheck::~UpdateCheck() = default;

QString UpdateCheck::checkAddress() const
{
    return QStringLiteral("http://%1:%2/BRDL/chkversion.txt").arg(server_.host).arg(server_.port);
}

QString UpdateCheck::downloadAddress()
{
    return QStringLiteral("http://%1/BRDL/BRDL.rar").arg(config::kDownloadHost);
}

void UpdateCheck::cmdUpdate_Click()
{
#if !BRINDLE_UPDATE_CHECK
    // Built for a distribution, which delivers new releases itself.
    tell(dialogs_, window_, tr("Updates of Brindle come with your system's packages."));
    emit finished(UpdateOutcome::UpToDate);
    return;
#endif
    if (isChecking())
        return; // the waiting window is about to show; one question at a time
    job_ = services_.httpGet(checkAddress(), timeout_);
    connect(job_.get(), &HttpJob::finished, this, &UpdateCheck::answered);
    working_ = std::make_unique<WorkingWindow>(tr("Asking the update server for the current release\u2026"),
                                               window_);
    connect(working_.get(), &WorkingWindow::cancelled, job_.get(), &Job::cancel);
    working_->start(workingDelay_);
}

void UpdateCheck::answered(const HttpResult& result)
{
    // The job is inside its own signal: it goes once control is back in the event loop.
    job_.release()->deleteLater();
    // Cancel may have come from inside the working window, which is still on the stack then.
    working_->finish();
    working_.release()->deleteLater();
    emit finished(judge(result));
}

UpdateOutcome UpdateCheck::judge(const HttpResult& result)
{
    if (result.cancelled)
        return UpdateOutcome::Cancelled;
    const QString failed = tr("Brindle could not check for a newer release. %1");
    if (!result.ok) {
        tell(dialogs_, window_, failed.arg(result.error), Icon::Exclamation, checkAddress());
        return UpdateOutcome::Failed;
    }
    QString body = result.body;
    body.remove(QChar(0xFEFF));
    body = body.trimmed();
    bool isNumber = false;
    const int release = body.toInt(&isNumber, 10);
    if (!isNumber) {
        const QString answer = body.isEmpty() ? tr("It sent an empty answer.")
                                              : tr("It answered \u201C%1\u201D.").arg(body.left(60));
        tell(dialogs_, window_, failed.arg(tr("The update server's answer is not a release number.")),
             Icon::Exclamation, answer + QLatin1Char('\n') + checkAddress());
        return UpdateOutcome::Failed;
    }
    if (release != version::kRelease) {
        tell(dialogs_, window_,
             tr("A new version of this program is available at %1. This program does not yet support "
                "automatic downlaods, so you will have to download it yourself.")
                 .arg(downloadAddress()));
        return UpdateOutcome::NewerRelease;
    }
    dialogs_.messageBox(window_, Message{tr("You have the most up to date version of this program. "),
                                         Buttons::Ok,
                                         Icon::None,
                                         services_.shortDate(),
                                         {}});
    return UpdateOutcome::UpToDate;
}

} // namespace brindle
