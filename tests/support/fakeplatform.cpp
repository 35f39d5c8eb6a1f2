// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakeplatform.h"

#include <QTest>
#include <QTimer>
#include <optional>

namespace brindle::test {

namespace {

// Takes the next scripted answer in queue order. When the queue is empty it records a failure
// naming the kind of call and, if given, its text, then returns a default value: an empty optional
// scripts a cancel, and false a refusal.
template <typename T> T take(QQueue<T>& queue, const char* what, const QString& asked = QString())
{
    if (queue.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("no scripted answer left for %1%2")
                                    .arg(QLatin1String(what),
                                         asked.isEmpty() ? QString() : QStringLiteral(": ") + asked)),
                     __FILE__, __LINE__);
        return T{};
    }
    return queue.dequeue();
}

void failIfLeft(qsizetype left, const char* what)
{
    // Leftover answers are reported only if the test has not already failed, so one fault does not
    // pile up extra failures.
    if (left > 0 && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(QStringLiteral("%1 scripted answer(s) for %2 never asked for")
                                    .arg(left)
                                    .arg(QLatin1String(what))),
                     __FILE__, __LINE__);
}

// A job that finishes with a scripted result on the next turn of the event loop, unless
// cancelled first.
template <typename Base, typename Result> class ScriptedJob : public Base
{
public:
    // Using the job as the timer's context means the finish is dropped if the job is destroyed
    // first.
    explicit ScriptedJob(Result result)
    {
        QTimer::singleShot(0, this, [this, result] {
            if (!cancelled_)
                emit Base::finished(result);
        });
    }
    void cancel() override
    {
        // Repeated cancels do nothing. The pending finish checks cancelled_, so a cancelled job
        // emits only the default-constructed result with cancelled set, on a later turn of the
        // loop.
        if (cancelled_)
            return;
        cancelled_ = true;
        Result r;
        r.cancelled = true;
        QTimer::singleShot(0, this, [this, r] { emit Base::finished(r); });
    }

private:
    bool cancelled_ = false;
};

} // namespace

// Every answer queued for this object must have been used by the time it is destroyed.
FakeDialogs::~FakeDialogs()
{
    failIfLeft(messageAnswers.size(), "message boxes");
    failIfLeft(dialogAnswers.size(), "file dialogs");
    failIfLeft(inputAnswers.size(), "input prompts");
}

Answer FakeDialogs::messageBox(QWidget* parent, const Message& message)
{
    Message shown = message;
    // An empty title is recorded as kAppTitle, so tests can check the title that is actually
    // shown.
    if (shown.title.isEmpty())
        shown.title = kAppTitle;
    messages.append({shown, parent});
    // An OK-only box is scripted too, so that an unexpected error box fails the test.
    return take(messageAnswers, "a message box", message.text);
}

bool FakeDialogs::showOpenDialog(QWidget*, FileDialogState& dialog)
{
    dialogFilters.append(dialog.filter);
    const std::optional<QString> answer = take(dialogAnswers, "a file dialog");
    // A cancel returns false and leaves the dialog's file name as it was.
    if (!answer)
        return false;
    dialog.fileName = *answer;
    return true;
}

// Records the prompt text and answers from the queue; the default text is ignored.
std::optional<QString> FakeDialogs::inputBox(QWidget*, const QString& prompt, const QString&)
{
    prompts.append(prompt);
    return take(inputAnswers, "an input prompt");
}

FakeServices::~FakeServices()
{
    failIfLeft(httpAnswers.size(), "HTTP requests");
    failIfLeft(processAnswers.size(), "program runs");
    failIfLeft(startAnswers.size(), "program starts");
    failIfLeft(shellAnswers.size(), "shell file requests");
    failIfLeft(browserAnswers.size(), "browser opens");
}

StartResult FakeServices::startProcess(const QString& commandLine)
{
    starts.append({commandLine});
    return take(startAnswers, "a program start", commandLine);
}

std::unique_ptr<ProcessJob> FakeServices::runProcess(const QString& program, const QStringList& arguments,
                                                     const QString& workingDirectory)
{
    runs.append({program, arguments, workingDirectory});
    // The call is recorded, the scripted result is taken at once, and it is delivered later when
    // the job finishes.
    return std::make_unique<ScriptedJob<ProcessJob, ProcessResult>>(take(processAnswers, "a program run"));
}

std::unique_ptr<FileJob> FakeServices::shellFileOperation(QWidget*, const ShellFileRequest& request)
{
    shellRequests.append(request);
    // Only the result's first field comes from the script; the other two are always false and
    // empty.
    return std::make_unique<ScriptedJob<FileJob, FileResult>>(
        FileResult{take(shellAnswers, "a shell file request", request.from), false, {}});
}

FileResult runToEnd(std::unique_ptr<FileJob> job)
{
    std::optional<FileResult> result;
    // The lambda runs in the job's context and stores the first finished result it receives.
    QObject::connect(job.get(), &FileJob::finished, job.get(),
                     [&result](const FileResult& r) { result = r; });
    // Waits up to 60000 ms (60 seconds) while processing events. A job that never finishes fails
    // the test and yields a default result.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 60000))
        QTest::qFail("the shell request did not end", __FILE__, __LINE__);
    return result.value_or(FileResult{});
}

bool FakeServices::openInBrowser(const QString& address)
{
    browsed.append(address);
    return take(browserAnswers, "a browser open", address);
}

// Returns the fixed ftpResult rather than a queued answer, so these calls have no leftover check
// in the destructor.
OpenResult FakeServices::openFtp(const QString& address)
{
    ftpOpened.append(address);
    return ftpResult;
}

bool FakeServices::openFolder(const QString& path)
{
    folders.append(path);
    return folderResult;
}

// The timeout argument is ignored; the scripted job finishes on the next turn of the loop.
std::unique_ptr<HttpJob> FakeServices::httpGet(const QString& url, std::chrono::milliseconds)
{
    httpRequests.append(url);
    return std::make_unique<ScriptedJob<HttpJob, HttpResult>>(take(httpAnswers, "an HTTP request"));
}

} // namespace brindle::test
