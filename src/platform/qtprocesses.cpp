// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtservices.h"

#include <QProcess>
#include <QTimer>

#include "commandline.h"
#include "wine.h"

namespace brindle {

namespace {

class QtProcessJob : public ProcessJob
{
public:
    // Plans the launch from the program and arguments and starts it at once. Results come through
    // finished: a bad plan or a failed start as not started, and a program that ran with its exit
    // code and merged output.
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
        // An empty workingDirectory falls back to the one the plan chose.
        process_->setWorkingDirectory(workingDirectory.isEmpty() ? plan.workingDirectory : workingDirectory);
        process_->setStandardInputFile(QProcess::nullDevice());
        // MergedChannels is why one readAll() on readyRead gathers both streams.
        process_->setProcessChannelMode(QProcess::MergedChannels);
        connect(process_, &QProcess::readyRead, this, [this] { output_ += process_->readAll(); });
        connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            // Takes what is left after the last readyRead. Decoding happens only here, once, so a
            // multibyte character split across two reads stays whole.
            output_ += process_->readAll();
            // cancelled_ is set before kill(), so a killed program reports cancelled with the
            // stopped problem rather than the crash text.
            ProcessResult r{true, cancelled_, code, QString::fromLocal8Bit(output_), {}};
            if (cancelled_)
                r.problem = tr("It was stopped.");
            else if (status == QProcess::CrashExit)
                r.problem = tr("It ended abnormally.");
            emit finished(r);
        });
        connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // Only FailedToStart is reported here, because other errors, such as a crash, are
            // followed by finished, which reports them.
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
        // Disconnecting first keeps finished from reaching a job being destroyed.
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
        // An ended program is not marked cancelled, so a late cancel leaves the reported result as
        // it was.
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

// Works like QtPlatform::startProcess, but the launcher comes from wineLauncher() and the problem
// text is translatable.
StartResult QtServices::startProcess(const QString& commandLine)
{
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
    // The job starts its program inside the constructor. Every report arrives on a later turn of
    // the event loop through finished.
    return std::make_unique<QtProcessJob>(program, arguments, workingDirectory);
}

} // namespace brindle
