// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickaccess.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <optional>

#include "config.h"

namespace brindle {

namespace {

struct Host
{
    QString inUrl; // as it stands between "@" and the port
    bool ipv6 = false;
};

bool isIpv4(const QString& text)
{
    // Four decimal numbers only: shorter or octal forms name other hosts in some clients.
    static const QRegularExpression ipv4(
        QStringLiteral(R"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)$)"));
    return ipv4.match(text).hasMatch();
}

bool isHostName(const QString& ace)
{
    static const QRegularExpression name(
        QStringLiteral(R"(^(?!-)[A-Za-z0-9-]{1,63}(?<!-)(\.(?!-)[A-Za-z0-9-]{1,63}(?<!-))*$)"));
    return ace.size() <= 253 && name.match(ace).hasMatch();
}

std::optional<Host> ipv6Host(const QString& text)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    // A zone ("fe80::1%eth0") is written "%25" inside the brackets.
    return Host{u'[' + QString(text).replace(u'%', QStringLiteral("%25")) + u']', true};
}

// An IPv4 address or a host name, never anything that only looks like one of them.
std::optional<Host> plainHost(const QString& text)
{
    static const QRegularExpression numeric(QStringLiteral(R"(^[\d.]+$)"));
    if (numeric.match(text).hasMatch())
        return isIpv4(text) ? std::optional<Host>(Host{text, false}) : std::nullopt;
    const QString ace = QString::fromLatin1(QUrl::toAce(text));
    if (!isHostName(ace))
        return std::nullopt;
    return Host{ace, false};
}

// "1" to "65535" without a sign or leading zeros.
std::optional<int> portNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral(R"(^[1-9]\d{0,4}$)"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int port = text.toInt();
    return port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

QString encoded(const QString& text, const QByteArray& keep = {})
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
}

// Reads the address back as an FTP client would: the parts must be the ones put in.
bool readsBackAs(const QString& address, const Host& host, int port, const FtpSettings& s,
                 const QString& folder, bool withPassword)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"ftp" || url.port() != port ||
        url.userName(QUrl::FullyDecoded) != s.user || url.path(QUrl::FullyDecoded) != folder ||
        (withPassword ? url.password(QUrl::FullyDecoded) != s.password : !url.password().isNull()))
        return false;
    if (host.ipv6)
        return QHostAddress(url.host()) ==
               QHostAddress(host.inUrl.mid(1, host.inUrl.size() - 2)
                                .replace(QStringLiteral("%25"), QStringLiteral("%")));
    return url.host(QUrl::EncodeUnicode).compare(host.inUrl, Qt::CaseInsensitive) == 0;
}

} // namespace

FtpAddress ftpAddress(const FtpSettings& s)
{
    FtpAddress r;
    if (s.ip.isEmpty() || s.user.isEmpty() || s.password.isEmpty() || s.remoteFolder.isEmpty()) {
        r.problem = FtpAddress::Problem::Incomplete;
        return r;
    }
    // "[v6]", "[v6]:port", a bare v6 address (two colons or more), "host:port" or "host".
    std::optional<Host> host;
    QString portText = QStringLiteral("21");
    static const QRegularExpression bracketed(QStringLiteral(R"(^\[([^\]]*)\](?::(.*))?$)"),
                                              QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch m = bracketed.match(s.ip); m.hasMatch()) {
        host = ipv6Host(m.captured(1));
        if (m.hasCaptured(2))
            portText = m.captured(2);
    } else if (s.ip.count(u':') >= 2) {
        host = ipv6Host(s.ip);
    } else if (const qsizetype colon = s.ip.indexOf(u':'); colon >= 0) {
        host = plainHost(s.ip.left(colon));
        portText = s.ip.mid(colon + 1);
    } else {
        host = plainHost(s.ip);
    }
    if (!host) {
        r.problem = FtpAddress::Problem::Host;
        return r;
    }
    const std::optional<int> port = portNumber(portText);
    if (!port) {
        r.problem = FtpAddress::Problem::Port;
        return r;
    }

    const QString folder = s.remoteFolder.startsWith(u'/') ? s.remoteFolder : u'/' + s.remoteFolder;
    const QString tail = u'@' + host->inUrl + u':' + QString::number(*port) + encoded(folder, "/");
    const QString address = QStringLiteral("ftp://") + encoded(s.user) + u':' + encoded(s.password) + tail;
    const QString shown = QStringLiteral("ftp://") + encoded(s.user) + tail;
    if (!readsBackAs(address, *host, *port, s, folder, true) ||
        !readsBackAs(shown, *host, *port, s, folder, false)) {
        r.problem = FtpAddress::Problem::Host;
        return r;
    }
    r.address = address;
    r.shown = shown;
    return r;
}

QString webAddress(const QString& stored)
{
    const QString text = stored.trimmed();
    static const QRegularExpression scheme(QStringLiteral(R"(^([A-Za-z][A-Za-z0-9+.-]*):(.*)$)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // "host:8080/page" reads like a scheme named "host"; a port number tells them apart.
    static const QRegularExpression port(QStringLiteral(R"(^\d+([/?#].*)?$)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression control(QStringLiteral(R"([\x00-\x1f\x7f])"));
    if (text.isEmpty() || control.match(text).hasMatch())
        return {};
    QUrl url;
    if (const QRegularExpressionMatch m = scheme.match(text);
        m.hasMatch() && !port.match(m.captured(2)).hasMatch()) {
        const QString name = m.captured(1).toLower();
        if (name != u"http" && name != u"https")
            return {};
        url = QUrl(text, QUrl::TolerantMode);
    } else {
        // A bare host name, maybe with a port and a path: only a real host name or IP address.
        url = QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode);
        const QString host = url.host(QUrl::EncodeUnicode);
        if (!url.isValid() || !url.userInfo().isEmpty() ||
            !(isHostName(host) || isIpv4(host) || ipv6Host(url.host())))
            return {};
    }
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return {};
    return url.toString(QUrl::FullyEncoded);
}

QuickAccess::QuickAccess(Dialogs& dialogs, Services& services, QWidget* window)
    : dialogs_(dialogs), services_(services), window_(window)
{
}

void QuickAccess::cmdFTP_Click()
{
    emit finished(QStringLiteral("ftp"), ftp());
}

void QuickAccess::cmdOMF_Click()
{
    emit finished(QStringLiteral("modfolder"), modFolder());
}

void QuickAccess::cmdOnline_Click()
{
    emit finished(QStringLiteral("newmods"), browse(config::kNewModsUrl));
}

void QuickAccess::cmdWebsite_Click()
{
    const QString url = config::read(config::kSiteUrl);
    if (url.trimmed().isEmpty()) {
        tell(
            dialogs_, window_,
            tr("Your favourite site has no address yet. Please set it in setup before you use this feature."),
            Icon::Exclamation);
        emit finished(QStringLiteral("website"), Outcome::Failed);
        return;
    }
    const QString address = webAddress(url);
    if (address.isEmpty()) {
        // Another scheme could run a script, show a local file or reach a network share.
        tell(dialogs_, window_,
             tr("Your favourite site's address is not a web address; only http and https addresses open. "
                "Please check it in setup."),
             Icon::Exclamation, url);
        emit finished(QStringLiteral("website"), Outcome::Failed);
        return;
    }
    emit finished(QStringLiteral("website"), browse(address));
}

Outcome QuickAccess::ftp()
{
    FtpSettings s;
    s.ip = config::read(config::kXboxIp);
    s.user = config::read(config::kXboxUser);
    s.password = config::read(config::kXboxPass);
    s.remoteFolder = config::read(config::kRemoteFolder);
    const FtpAddress address = ftpAddress(s);
    switch (address.problem) {
    case FtpAddress::Problem::None:
        break;
    case FtpAddress::Problem::Incomplete:
        tell(dialogs_, window_,
             tr("Please set your Xbox FTP settings in setup before you use this feature."));
        return Outcome::Failed;
    case FtpAddress::Problem::Host:
        tell(dialogs_, window_,
             tr("Your Xbox's IP address is not an IP address or a host name. Please check your FTP settings "
                "in setup."),
             Icon::Exclamation, s.ip);
        return Outcome::Failed;
    case FtpAddress::Problem::Port:
        tell(dialogs_, window_,
             tr("The port after your Xbox's IP address must be a number from 1 to 65535. Please check your "
                "FTP settings in setup."),
             Icon::Exclamation, s.ip);
        return Outcome::Failed;
    }
    const OpenResult opened = services_.openFtp(address.address);
    if (opened.opened)
        return Outcome::Done;
    // The password stays off the clipboard, where any program could read it.
    services_.setClipboardText(address.shown);
    tell(dialogs_, window_,
         tr("No program on this computer can open your Xbox's maps over FTP. Install an FTP client such as "
            "FileZilla, or paste the address into one: it is on the clipboard, without your password."),
         Icon::Exclamation, address.shown + QStringLiteral("\n\n") + opened.problem);
    return Outcome::Failed;
}

Outcome QuickAccess::modFolder()
{
    // Read back whole: a cut path would open another folder.
    const QString folder = config::read(config::kModFolder);
    if (folder.trimmed().isEmpty()) {
        tell(dialogs_, window_, tr("Please set your mod folder in setup before you use this feature."),
             Icon::Exclamation);
        return Outcome::Failed;
    }
    if (!QFileInfo(folder).isDir()) {
        tell(dialogs_, window_, tr("Your mod folder does not exist. Please check it in setup."),
             Icon::Exclamation, QDir::toNativeSeparators(folder));
        return Outcome::Failed;
    }
    if (!services_.openFolder(folder)) {
        tell(dialogs_, window_, tr("Your mod folder could not be opened in the file browser."),
             Icon::Exclamation, QDir::toNativeSeparators(folder));
        return Outcome::Failed;
    }
    return Outcome::Done;
}

Outcome QuickAccess::browse(const QString& address)
{
    if (services_.openInBrowser(address))
        return Outcome::Done;
    tell(dialogs_, window_, tr("The web browser could not be started."), Icon::Exclamation, address);
    return Outcome::Failed;
}

} // namespace brindle
