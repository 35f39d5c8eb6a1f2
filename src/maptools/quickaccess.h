// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Places the modder visits often: the console's maps over FTP, the local mod folder, the page of
// new mods and the favourite site. Each click reads the settings afresh.

#include <QObject>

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

// The address an FTP client gets for the console's maps, or why the settings make none.
struct FtpAddress
{
    enum class Problem
    {
        None,
        Incomplete, // a setting is empty
        Host,       // the IP address names no single host
        Port        // the port after it is not a port number
    };
    QString address; // "ftp://user:password@host:port/folder/", every part encoded
    QString shown;   // the same without the password, for the clipboard
    Problem problem = Problem::None;
};

// Builds a well-formed ftp:// address whose host is exactly the stored one: "host", "host:port",
// a bare or bracketed IPv6 address ("fe80::1", "[fe80::1]:2121"), or a host name. The port is 21
// unless the setting names one; the user name, password and folder are percent-encoded and the
// folder gets its leading "/". Anything that could put another host into the address, such as
// "evil.example@192.168.0.5", is refused.
FtpAddress ftpAddress(const FtpSettings& settings);

// The address a favourite-site setting may open: an http or https address as stored (encoded), or
// a bare host name ("halo2.example.org/forum") with "http://" put before it. Empty for anything
// else (file:, javascript:, data:, smb:, a path, an address without a host).
QString webAddress(const QString& stored);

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
