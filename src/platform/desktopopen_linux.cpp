// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtservices.h"

#include <QDesktopServices>
#include <QUrl>

#include "schemehandler.h"

namespace brindle {

bool QtServices::openInBrowser(const QString& address)
{
    const QUrl url = QUrl::fromUserInput(address);
    // A new window per request where the default browser offers one.
    if ((url.scheme() == u"http" || url.scheme() == u"https") && openInNewBrowserWindow(url.toString()))
        return true;
    // Reached for every scheme other than http and https, and when no new window could be opened;
    // the address then goes to the desktop's default handler for its scheme.
    return QDesktopServices::openUrl(url);
}

OpenResult QtServices::openFtp(const QString& address)
{
    QStringList tried;
    // Candidates are tried best first and the first that starts wins. The name of each one that
    // failed is kept, so an empty list afterwards means there was no candidate at all, which picks
    // the first message.
    for (const ProgramChoice& choice : ftpPrograms(address)) {
        if (startProgram(choice, address))
            return {true, choice.via, {}};
        tried << choice.via;
    }
    OpenResult r;
    r.problem =
        tried.isEmpty()
            ? tr("No program on this computer opens FTP addresses.")
            : tr("No program could open the FTP address (tried: %1).").arg(tried.join(QStringLiteral(", ")));
    return r;
}

bool QtServices::openFolder(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace brindle
