// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtservices.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace brindle {

namespace {

// Follows redirects itself, one request at a time, so that each is checked before it is made.
class QtHttpJob : public HttpJob
{
public:
    // Starts the first request at once and arms one single-shot timer for the whole deadline. The
    // timer is started only here and stopped only before finished is emitted, so it spans every
    // redirect hop.
    QtHttpJob(QNetworkAccessManager& network, const QString& url, std::chrono::milliseconds deadline)
        : network_(network), url_(url), deadline_(deadline)
    {
        get(url_);
        // The transfer time-out only measures silence; the deadline covers the whole request.
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            timedOut_ = true;
            // reply_ is whichever hop is running. Aborting it makes it emit finished, and done()
            // then reports a time-out.
            reply_->abort();
        });
        timer_.start(deadline);
    }
    // Disconnects before aborting so that the abort's finished signal cannot reach done() on a job
    // being destroyed.
    ~QtHttpJob() override
    {
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
        }
    }
    // Only a running reply is aborted, and the flag makes done() report cancelled rather than a
    // network error. Once finished has been emitted, reply_ is null and a late cancel does
    // nothing.
    void cancel() override
    {
        if (reply_ && reply_->isRunning()) {
            cancelled_ = true;
            reply_->abort();
        }
    }

private:
    void get(const QUrl& url)
    {
        QNetworkRequest request{url};
        request.setTransferTimeout(static_cast<int>(deadline_.count()));
        // With the manual policy, Qt hands each 3xx back unfollowed, so done() can check the
        // target before any new request is made.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // body_ is cleared for each hop so that a redirect answer's text never prefixes the final
        // body.
        body_.clear();
        reply_ = network_.get(request);
        // Read as it comes and stop past the limit: a huge answer is never held whole.
        reply_->setReadBufferSize(kHttpBodyLimit);
        connect(reply_, &QNetworkReply::finished, this, &QtHttpJob::done);
        connect(reply_, &QNetworkReply::downloadProgress, this, &Job::progress);
        connect(reply_, &QNetworkReply::metaDataChanged, this, &QtHttpJob::checkLength);
        connect(reply_, &QNetworkReply::readyRead, this, &QtHttpJob::read);
    }

    static bool sameServer(const QUrl& a, const QUrl& b)
    {
        return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
               a.port(-1) == b.port(-1);
    }

    // Fails early on a declared Content-Length above the limit, before any body arrives. A missing
    // or unparsable length leaves the check to read().
    void checkLength()
    {
        bool known = false;
        const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > kHttpBodyLimit) {
            tooLong_ = true;
            reply_->abort();
        }
    }

    void read()
    {
        // Asks for at most one byte past the limit. With 65530 bytes held it reads up to 7, so
        // reaching 65537 proves the answer too long without buffering more.
        body_ += reply_->read(kHttpBodyLimit + 1 - body_.size());
        if (body_.size() > kHttpBodyLimit) {
            tooLong_ = true;
            body_.clear();
            reply_->abort();
        }
    }

    // Where the answer sends the request on, if it does.
    std::optional<QUrl> redirect() const
    {
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl location = reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // Only a 3xx status with a target counts. The target is resolved against this hop's URL,
        // so a relative "/x" stays on the same server.
        if (status < 300 || status >= 400 || location.isEmpty())
            return std::nullopt;
        return reply_->url().resolved(location);
    }

    void done()
    {
        const QNetworkReply::NetworkError error = reply_->error();
        if (error == QNetworkReply::NoError && !tooLong_)
            read(); // what came with the end
        HttpResult r;
        r.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const std::optional<QUrl> next =
            !cancelled_ && !timedOut_ && !tooLong_ && error == QNetworkReply::NoError ? redirect()
                                                                                      : std::nullopt;
        // The order matters. Cancel and size problems win over the OperationCanceledError their
        // own abort caused, and that error left by the deadline's abort reads as a time-out. A
        // same-server 3xx within the limit sets no error.
        if (cancelled_) {
            r.cancelled = true;
            r.error = tr("The request was cancelled.");
        } else if (tooLong_) {
            r.error =
                tr("The answer is longer than the %1 KiB a request may bring.").arg(kHttpBodyLimit / 1024);
        } else if (next && !sameServer(*next, url_)) {
            r.error = tr("The server sent the request on to another server (%1), which is not followed.")
                          .arg(next->host().isEmpty() ? next->toString() : next->host());
        } else if (next && redirects_ >= kHttpRedirectLimit) {
            r.error = tr("The server sent the request on more than %1 times.").arg(kHttpRedirectLimit);
        } else if (timedOut_ || error == QNetworkReply::OperationCanceledError) {
            r.error = tr("The server did not answer in time.");
        } else if (error != QNetworkReply::NoError) {
            r.error = reply_->errorString();
        } else if (!next) {
            r.ok = true;
            r.body = QString::fromUtf8(body_);
        }
        // An abort can still bring signals after the end.
        reply_->disconnect(this);
        reply_->deleteLater();
        reply_ = nullptr;
        // Another hop keeps the timer, flags and redirect count, so finished is emitted once, for
        // the last hop.
        if (next && r.error.isEmpty()) {
            ++redirects_;
            get(*next);
            return;
        }
        timer_.stop();
        emit finished(r);
    }

    QNetworkAccessManager& network_;
    const QUrl url_;
    const std::chrono::milliseconds deadline_;
    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    QByteArray body_;
    // Counts hops already followed. With a limit of 3, the fourth redirect fails.
    int redirects_ = 0;
    bool cancelled_ = false;
    bool timedOut_ = false;
    bool tooLong_ = false;
};

} // namespace

// One manager, made on first use and deleted by ~QtServices, serves every job. Jobs hold it by
// reference, so they must end before the services do.
std::unique_ptr<HttpJob> QtServices::httpGet(const QString& url, std::chrono::milliseconds deadline)
{
    if (!network_)
        network_ = new QNetworkAccessManager;
    return std::make_unique<QtHttpJob>(*network_, url, deadline);
}

} // namespace brindle
