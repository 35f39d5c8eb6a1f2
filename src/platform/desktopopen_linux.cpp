#include "qtservices.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "desktopentry.h"
#include "schemehandler.h"

namespace brindle {

namespace {

// The desktop's default program for `scheme` addresses.
std::optional<DesktopEntry> defaultHandler(const QString& scheme)
{
    return parseDesktopEntry(schemeHandlerEntry(scheme));
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

bool QtServices::openInBrowser(const QString& address)
{
    const QUrl url = QUrl::fromUserInput(address);
    // A new window per request where the default browser offers one.
    if (url.scheme() == u"http" || url.scheme() == u"https") {
        const std::optional<DesktopEntry> browser = defaultHandler(QStringLiteral("http"));
        if (browser && !browser->newWindowExec.isEmpty()) {
            const QStringList words = expandExec(browser->newWindowExec, url.toString());
            const QString program =
                words.isEmpty() ? QString() : QStandardPaths::findExecutable(words.front());
            if (!program.isEmpty() && startDetached(program, words.mid(1)))
                return true;
        }
    }
    return QDesktopServices::openUrl(url);
}

OpenResult QtServices::openFtp(const QString& address)
{
    FtpLookups lookups;
    lookups.defaultHandler = schemeHandlerEntry(QStringLiteral("ftp"));
    lookups.findExecutable = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    lookups.fileExists = [](const QString& path) { return QFileInfo::exists(path); };

    QStringList tried;
    for (const ProgramChoice& choice : ftpPrograms(address, lookups)) {
        if (startDetached(choice.program, choice.arguments))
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
