#include "quickaccess.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "config.h"

namespace brindle {

std::optional<QString> ftpAddress(const FtpSettings& s, bool withPassword)
{
    if (s.ip.isEmpty() || s.user.isEmpty() || s.password.isEmpty() || s.remoteFolder.isEmpty())
        return std::nullopt;
    QString address = QStringLiteral("ftp://") + QString::fromLatin1(QUrl::toPercentEncoding(s.user));
    if (withPassword)
        address += u':' + QString::fromLatin1(QUrl::toPercentEncoding(s.password));
    return address + u'@' + s.ip + QStringLiteral(":21") + s.remoteFolder;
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
    emit finished(QStringLiteral("website"), browse(url));
}

Outcome QuickAccess::ftp()
{
    FtpSettings s;
    s.ip = config::read(config::kXboxIp);
    s.user = config::read(config::kXboxUser);
    s.password = config::read(config::kXboxPass);
    s.remoteFolder = config::read(config::kRemoteFolder);
    const std::optional<QString> address = ftpAddress(s);
    if (!address) {
        tell(dialogs_, window_,
             tr("Please set your Xbox FTP settings in setup before you use this feature."));
        return Outcome::Failed;
    }
    const OpenResult opened = services_.openFtp(*address);
    if (opened.opened)
        return Outcome::Done;
    // The password stays off the clipboard, where any program could read it.
    const QString shownAddress = *ftpAddress(s, false);
    services_.setClipboardText(shownAddress);
    tell(dialogs_, window_,
         tr("No program on this computer can open your Xbox's maps over FTP. Install an FTP client such as "
            "FileZilla, or paste the address into one: it is on the clipboard, without your password."),
         Icon::Exclamation, shownAddress + QStringLiteral("\n\n") + opened.problem);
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
