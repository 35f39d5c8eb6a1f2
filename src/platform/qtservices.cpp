#include "qtservices.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "commandline.h"
#include "desktopentry.h"
#include "filecopy.h"
#include "schemehandler.h"
#include "trash.h"

namespace brindle {

namespace {

QString wineLauncher()
{
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

bool sameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The desktop's default program for `scheme` addresses.
std::optional<DesktopEntry> defaultHandler(const QString& scheme)
{
    return parseDesktopEntry(schemeHandlerEntry(scheme));
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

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

class QtProcessJob : public ProcessJob
{
public:
    QtProcessJob(const QString& program, const QStringList& arguments, const QString& workingDirectory)
    {
        const LaunchPlan plan = planProgram(program, arguments, wineLauncher());
        if (!plan.ok()) {
            // Reported once the caller has connected to `finished`.
            QTimer::singleShot(0, this, [this, problem = plan.problem] {
                emit finished({false, false, -1, {}, problem});
            });
            return;
        }
        process_->setProgram(plan.program);
        process_->setArguments(plan.arguments);
        process_->setWorkingDirectory(workingDirectory.isEmpty() ? plan.workingDirectory : workingDirectory);
        process_->setStandardInputFile(QProcess::nullDevice());
        process_->setProcessChannelMode(QProcess::MergedChannels);
        connect(process_, &QProcess::readyRead, this, [this] { output_ += process_->readAll(); });
        connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            output_ += process_->readAll();
            ProcessResult r{true, cancelled_, code, QString::fromLocal8Bit(output_), {}};
            if (cancelled_)
                r.problem = tr("It was stopped.");
            else if (status == QProcess::CrashExit)
                r.problem = tr("It ended abnormally.");
            emit finished(r);
        });
        connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            // May come from start() itself, before the caller has connected to `finished`.
            const QString problem =
                tr("%1 could not be started: %2").arg(process_->program(), process_->errorString());
            QTimer::singleShot(0, this, [this, problem] { emit finished({false, false, -1, {}, problem}); });
        });
        process_->start();
    }
    ~QtProcessJob() override
    {
        process_->disconnect(this);
        if (process_->state() == QProcess::NotRunning) {
            delete process_;
            return;
        }
        // Killed, it goes once it has ended; nothing waits for it here.
        QObject::connect(process_, &QProcess::finished, process_, &QObject::deleteLater);
        process_->kill();
    }
    void cancel() override
    {
        if (process_->state() != QProcess::NotRunning) {
            cancelled_ = true;
            process_->kill();
        }
    }

private:
    QProcess* process_ = new QProcess; // outlives the job while a killed program ends
    QByteArray output_;
    bool cancelled_ = false;
};

} // namespace

QtServices::QtServices(Dialogs& dialogs) : dialogs_(dialogs) {}

QtServices::~QtServices()
{
    delete network_;
}

StartResult QtServices::startProcess(const QString& commandLine, WindowStyle)
{
    // A window style cannot be imposed on another program's windows here; they open as they like.
    const LaunchPlan plan = planLaunch(commandLine, wineLauncher());
    if (!plan.ok())
        return {false, plan.problem};
    QProcess process;
    process.setProgram(plan.program);
    process.setArguments(plan.arguments);
    process.setWorkingDirectory(plan.workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return {false, tr("%1 could not be started: %2").arg(plan.program, process.errorString())};
    return {true, {}};
}

std::unique_ptr<ProcessJob> QtServices::runProcess(const QString& program, const QStringList& arguments,
                                                   const QString& workingDirectory)
{
    return std::make_unique<QtProcessJob>(program, arguments, workingDirectory);
}

bool QtServices::shellFileOperation(QWidget* parent, const ShellFileRequest& request)
{
    using Flag = ShellFileRequest::Flag;
    const bool ask = !request.flags.testFlag(Flag::NoConfirmation);
    const bool undo = request.flags.testFlag(Flag::AllowUndo);
    const QString from = QDir::fromNativeSeparators(request.from);
    auto fail = [&](const QString& what) {
        tell(dialogs_, parent, what, Icon::Critical);
        return false;
    };
    auto confirm = [&](const QString& question) {
        return dialogs_.messageBox(parent, Message{question, Buttons::YesNo, Icon::Exclamation, {}, {}}) ==
               Answer::Yes;
    };

    if (request.operation == ShellFileRequest::Operation::Delete) {
        if (!QFileInfo(from).isFile())
            return fail(tr("Cannot delete %1: there is no such file.").arg(request.from));
        if (ask && !confirm(tr("Are you sure you want to delete %1?").arg(request.from)))
            return false;
        if (undo) {
            QString why;
            return !moveToTrash(from, why).isEmpty() ||
                   fail(tr("Cannot move %1 to the trash: %2").arg(request.from, why));
        }
        QFile file(from);
        return file.remove() || fail(tr("Cannot delete %1: %2").arg(request.from, file.errorString()));
    }

    QString to = QDir::fromNativeSeparators(request.to);
    if (QFileInfo(to).isDir())
        to = QDir(to).filePath(QFileInfo(from).fileName());
    if (!QFileInfo(from).isFile())
        return fail(tr("Cannot copy %1: there is no such file.").arg(request.from));
    if (sameFile(from, to))
        return fail(
            tr("Cannot copy %1: the source and the destination are the same file.").arg(request.from));
    if (ask && QFileInfo::exists(to) &&
        !confirm(tr("%1 already exists. Do you want to replace it?").arg(QDir::toNativeSeparators(to))))
        return false;

    // The copy runs on its own thread; a copy that takes more than a moment shows its progress
    // and can be cancelled, and the window keeps painting meanwhile.
    const std::unique_ptr<FileJob> job = copyInBackground(from, to, undo);
    QEventLoop loop;
    FileResult result;
    QObject::connect(job.get(), &FileJob::finished, &loop, [&](const FileResult& r) {
        result = r;
        loop.quit();
    });
    QProgressDialog progress(
        tr("Copying %1 to %2").arg(QFileInfo(from).fileName(), QDir::toNativeSeparators(to)), tr("Cancel"), 0,
        1000, parent);
    progress.setWindowTitle(kAppTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    QObject::connect(&progress, &QProgressDialog::canceled, job.get(), &FileJob::cancel);
    QObject::connect(job.get(), &Job::progress, &progress, [&progress](qint64 done, qint64 total) {
        progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
    });
    progress.setValue(0);
    loop.exec();
    progress.reset();
    if (result.cancelled)
        return false;
    return result.ok || fail(result.error);
}

bool QtServices::openInBrowser(const QString& address)
{
    const QUrl url = QUrl::fromUserInput(address);
    // A new window per request where the default browser offers one.
    if (url.scheme() == u"http" || url.scheme() == u"https") {
        const std::optional<DesktopEntry> browser = defaultHandler(QStringLiteral("http"));
        if (browser && !browser->newWindowExec.isEmpty()) {
            const QStringList words = expandExec(browser->newWindowExec, url.toString());
            const QString program =
                words.isEmpty() ? QString() : QStandardPaths::findExecutable(words.front());
            if (!program.isEmpty() && startDetached(program, words.mid(1)))
                return true;
        }
    }
    return QDesktopServices::openUrl(url);
}

OpenResult QtServices::openFtp(const QString& address)
{
    FtpLookups lookups;
    lookups.defaultHandler = schemeHandlerEntry(QStringLiteral("ftp"));
    lookups.findExecutable = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    lookups.fileExists = [](const QString& path) { return QFileInfo::exists(path); };

    QStringList tried;
    for (const ProgramChoice& choice : ftpPrograms(address, lookups)) {
        if (startDetached(choice.program, choice.arguments))
            return {true, choice.via, {}};
        tried << choice.via;
    }
    OpenResult r;
    r.problem =
        tried.isEmpty()
            ? tr("No program on this computer opens FTP addresses.")
            : tr("No program could open the FTP address (tried: %1).").arg(tried.join(QStringLiteral(", ")));
    return r;
}

bool QtServices::openFolder(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtServices::setClipboardText(const QString& text)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text);
}

std::unique_ptr<HttpJob> QtServices::httpGet(const QString& url, std::chrono::milliseconds deadline)
{
    if (!network_)
        network_ = new QNetworkAccessManager;
    return std::make_unique<QtHttpJob>(*network_, url, deadline);
}

QString QtServices::shortDate() const
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}

} // namespace brindle
