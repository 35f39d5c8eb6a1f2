#include "qtservices.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace brindle {

namespace {

class QtHttpJob : public HttpJob
{
public:
    QtHttpJob(QNetworkAccessManager& network, const QString& url, std::chrono::milliseconds deadline)
    {
        QNetworkRequest request{QUrl(url)};
        request.setTransferTimeout(static_cast<int>(deadline.count()));
        reply_ = network.get(request);
        connect(reply_, &QNetworkReply::finished, this, &QtHttpJob::done);
        connect(reply_, &QNetworkReply::downloadProgress, this, &Job::progress);
        // The transfer time-out only measures silence; the deadline covers the whole request.
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            timedOut_ = true;
            reply_->abort();
        });
        timer_.start(deadline);
    }
    ~QtHttpJob() override
    {
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
        }
    }
    void cancel() override
    {
        if (reply_ && reply_->isRunning()) {
            cancelled_ = true;
            reply_->abort();
        }
    }

private:
    void done()
    {
        timer_.stop();
        HttpResult r;
        r.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (cancelled_) {
            r.cancelled = true;
            r.error = tr("The request was cancelled.");
        } else if (timedOut_ || reply_->error() == QNetworkReply::OperationCanceledError) {
            r.error = tr("The server did not answer in time.");
        } else if (reply_->error() != QNetworkReply::NoError) {
            r.error = reply_->errorString();
        } else {
            r.ok = true;
            r.body = QString::fromUtf8(reply_->readAll());
        }
        reply_->deleteLater();
        reply_ = nullptr;
        emit finished(r);
    }

    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    bool cancelled_ = false;
    bool timedOut_ = false;
};

} // namespace

std::unique_ptr<HttpJob> QtServices::httpGet(const QString& url, std::chrono::milliseconds deadline)
{
    if (!network_)
        network_ = new QNetworkAccessManager;
    return std::make_unique<QtHttpJob>(*network_, url, deadline);
}

} // namespace brindle
