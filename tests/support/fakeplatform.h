// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scripted fakes of the platform for tests: answers come from queues set up by the test, and
// every request a window makes is recorded. Asking for an answer that was not scripted fails
// the test, and so does a scripted answer that was never asked for.

#include <QList>
#include <QQueue>
#include <QString>

#include "platform.h"

namespace brindle::test {

class FakeDialogs : public Dialogs
{
public:
    ~FakeDialogs() override; // fails the running test if scripted answers were left over

    // Scripted answers, taken in order.
    QQueue<Answer> messageAnswers; // for every box, also one with only an OK button (Answer::Ok)
    QQueue<std::optional<QString>> dialogAnswers; // a file name, or nullopt for Cancel
    QQueue<std::optional<QString>> inputAnswers;

    // What the windows asked for.
    struct Shown
    {
        Message message; // the title as shown: the program's title when none was given
        QWidget* parent;
    };
    QList<Shown> messages;
    QList<QString> dialogFilters;
    QList<QString> prompts;

    Answer messageBox(QWidget* parent, const Message& message) override;
    bool showOpenDialog(QWidget* parent, FileDialogState& dialog) override;
    std::optional<QString> inputBox(QWidget* parent, const QString& prompt, const QString& title) override;
};

class FakeServices : public Services
{
public:
    ~FakeServices() override;

    struct Start
    {
        QString commandLine;
    };
    struct Run
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };

    // Scripted answers, taken in order, like the dialogs'.
    QQueue<StartResult> startAnswers;     // for startProcess
    QQueue<bool> shellAnswers;            // for shellFileOperation: its job's ok, on the next turn
    QQueue<bool> browserAnswers;          // for openInBrowser
    QQueue<HttpResult> httpAnswers;       // each finishes its request on the next turn of the event loop
    QQueue<ProcessResult> processAnswers; // likewise for runProcess
    QString today = QStringLiteral("12/12/2026");
    OpenResult ftpResult{true, QStringLiteral("FTP client"), {}}; // what every FTP open returns
    bool folderResult = true;

    QList<Start> starts;
    QList<Run> runs;
    QList<ShellFileRequest> shellRequests;
    QList<QString> browsed;
    QList<QString> httpRequests;
    QList<QString> ftpOpened;
    QList<QString> folders;
    QString clipboard;

    StartResult startProcess(const QString& commandLine) override;
    std::unique_ptr<ProcessJob> runProcess(const QString& program, const QStringList& arguments,
                                           const QString& workingDirectory) override;
    std::unique_ptr<FileJob> shellFileOperation(QWidget* parent, const ShellFileRequest& request) override;
    bool openInBrowser(const QString& address) override;
    OpenResult openFtp(const QString& address) override;
    bool openFolder(const QString& path) override;
    void setClipboardText(const QString& text) override { clipboard = text; }
    std::unique_ptr<HttpJob> httpGet(const QString& url, std::chrono::milliseconds deadline) override;
    QString shortDate() const override { return today; }
};

// Runs the event loop until `job` reports, and returns its result: for tests that drive a shell
// request by itself.
FileResult runToEnd(std::unique_ptr<FileJob> job);

} // namespace brindle::test
