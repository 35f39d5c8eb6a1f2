// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The platform's services on Qt: one file per concern (qtprocesses, qtnetwork, qtshellfiles), and
// what differs by operating system in files named for it (desktopopen_linux, trash_linux, wine_linux).

#include <QCoreApplication>

#include "platform.h"

class QNetworkAccessManager;

namespace brindle {

class QtServices : public Services
{
    Q_DECLARE_TR_FUNCTIONS(QtServices)

public:
    // `dialogs` asks before a shell request replaces or deletes a file, and reports its failures.
    explicit QtServices(Dialogs& dialogs);
    ~QtServices() override;

    StartResult startProcess(const QString& commandLine) override;
    std::unique_ptr<ProcessJob> runProcess(const QString& program, const QStringList& arguments,
                                           const QString& workingDirectory) override;
    std::unique_ptr<FileJob> shellFileOperation(QWidget* parent, const ShellFileRequest& request) override;
    bool openInBrowser(const QString& address) override;
    OpenResult openFtp(const QString& address) override;
    bool openFolder(const QString& path) override;
    void setClipboardText(const QString& text) override;
    std::unique_ptr<HttpJob> httpGet(const QString& url, std::chrono::milliseconds deadline) override;
    QString shortDate() const override;

private:
    Dialogs& dialogs_;
    QNetworkAccessManager* network_ = nullptr;
};

} // namespace brindle
