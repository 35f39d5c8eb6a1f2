#pragma once
// Places the modder visits often: the console's maps over FTP, the local mod folder, the page of
// new mods and the favourite site. Each click reads the settings afresh.

#include <QObject>
#include <optional>

#include "outcome.h"
#include "platform.h"

class QWidget;

namespace brindle {

struct FtpSettings
{
    QString ip;
    QString user;
    QString password;
    QString remoteFolder;
};

// "ftp://user:password@ip:21" and the remote folder as stored; the user name and password are
// percent-encoded, so that an "@" or ":" in them keeps its meaning. Without the password when
// `withPassword` is false. nullopt when any setting is empty.
std::optional<QString> ftpAddress(const FtpSettings& settings, bool withPassword = true);

class QuickAccess : public QObject
{
    Q_OBJECT
public:
    // Messages show over `window`.
    QuickAccess(Dialogs& dialogs, Services& services, QWidget* window);

    void cmdFTP_Click();
    void cmdOMF_Click();
    void cmdOnline_Click();
    void cmdWebsite_Click();

signals:
    // `what` names the button's chore: "ftp", "modfolder", "newmods" or "website".
    void finished(const QString& what, brindle::Outcome outcome);

private:
    Outcome ftp();
    Outcome modFolder();
    Outcome browse(const QString& address);

    Dialogs& dialogs_;
    Services& services_;
    QWidget* window_;
};

} // namespace brindle
