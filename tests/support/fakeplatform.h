#pragma once
// A scripted platform for tests: answers come from queues set up by the test, and every
// request a window makes is recorded. Running out of scripted answers fails the test.

#include <QList>
#include <QQueue>
#include <QString>

#include "platform.h"

namespace brindle::test {

class FakePlatform : public Platform
{
public:
    struct Message
    {
        QString text;
        int style;
        QString title; // as shown: the program's title when none was given
    };
    struct Start
    {
        QString commandLine;
        WindowStyle style;
    };

    // Scripted answers, taken in order.
    QQueue<int> messageAnswers;                   // for boxes with more than an OK button
    QQueue<std::optional<QString>> dialogAnswers; // a file name, or nullopt for Cancel
    QQueue<std::optional<QString>> inputAnswers;
    QQueue<HttpResult> httpAnswers;
    StartResult nextStart{true, {}}; // what every process start returns
    bool shellResult = true;
    QString folder;
    QString today = QStringLiteral("12/12/2026");

    // What the windows asked for.
    QList<Message> messages;
    QList<Start> starts;
    QList<ShellFileRequest> shellRequests;
    QList<QString> browsed;
    QList<QString> httpRequests;
    QList<QString> dialogFilters;
    QList<QString> prompts;

    int messageBox(const QString& text, int style, const QString& title = QString()) override;
    bool showOpenDialog(FileDialogState& dialog) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title = QString()) override;
    StartResult startProcess(const QString& commandLine, WindowStyle style) override;
    bool shellFileOperation(const ShellFileRequest& request) override;
    bool openInBrowser(const QString& address) override;
    HttpResult httpGet(const QString& url, int timeoutSeconds) override;
    QString programFolder() const override { return folder; }
    QString shortDate() const override { return today; }
};

} // namespace brindle::test
