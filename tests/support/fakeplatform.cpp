#include "fakeplatform.h"

#include <QTest>

namespace brindle::test {

namespace {

template <typename T> T take(QQueue<T>& queue, const char* what)
{
    if (queue.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("no scripted answer left for %1").arg(QLatin1String(what))),
                     __FILE__, __LINE__);
        return T{};
    }
    return queue.dequeue();
}

} // namespace

int FakePlatform::messageBox(const QString& text, int style, const QString& title)
{
    messages.append({text, style, title.isEmpty() ? kAppTitle : title});
    if ((style & 0x0F) == MsgBox::OkOnly)
        return MsgBox::Ok;
    return take(messageAnswers, "a message box");
}

bool FakePlatform::showOpenDialog(FileDialogState& dialog)
{
    dialogFilters.append(dialog.filter);
    const std::optional<QString> answer = take(dialogAnswers, "a file dialog");
    if (!answer)
        return false;
    dialog.fileName = *answer;
    return true;
}

std::optional<QString> FakePlatform::inputBox(const QString& prompt, const QString&)
{
    prompts.append(prompt);
    return take(inputAnswers, "an input prompt");
}

StartResult FakePlatform::startProcess(const QString& commandLine, WindowStyle style)
{
    starts.append({commandLine, style});
    return nextStart;
}

bool FakePlatform::shellFileOperation(const ShellFileRequest& request)
{
    shellRequests.append(request);
    return shellResult;
}

bool FakePlatform::openInBrowser(const QString& address)
{
    browsed.append(address);
    return true;
}

HttpResult FakePlatform::httpGet(const QString& url, int)
{
    httpRequests.append(url);
    return take(httpAnswers, "an HTTP request");
}

} // namespace brindle::test
