#pragma once
// The platform services on Qt, for Linux first.

#include "platform.h"

class QNetworkAccessManager;

namespace brindle {

class QtPlatform : public Platform
{
public:
    QtPlatform();
    ~QtPlatform() override;

    int messageBox(const QString& text, int style, const QString& title = QString()) override;
    bool showOpenDialog(FileDialogState& dialog) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title = QString()) override;
    StartResult startProcess(const QString& commandLine, WindowStyle style) override;
    bool shellFileOperation(const ShellFileRequest& request) override;
    bool openInBrowser(const QString& address) override;
    HttpResult httpGet(const QString& url, int timeoutSeconds) override;
    QString programFolder() const override;
    QString shortDate() const override;

private:
    QNetworkAccessManager* network();
    QNetworkAccessManager* network_ = nullptr;
};

// Converts "Description (*.ext)|*.ext" into the form Qt's file dialogs take.
QString toQtFilter(const QString& filter);

} // namespace brindle
