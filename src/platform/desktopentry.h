#pragma once
// Desktop entries (.desktop files) and the choice of a program for an ftp:// address. Plain
// functions over text and injected look-ups, so that the choice can be tested without a desktop.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace brindle {

struct DesktopEntry
{
    QString name;
    QString exec;
    QString newWindowExec; // the "new-window" action's command, when the entry has one
    QStringList categories;
    QStringList mimeTypes;
    bool terminal = false;

    // A web browser shows an error for ftp:// today, so it never gets one.
    bool isWebBrowser() const;
};

// The [Desktop Entry] group (and the new-window action) of a desktop file; nullopt when it has
// no command.
std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& text);

// Splits an Exec value into program and arguments and fills in its field codes for one address.
// Empty when the value cannot be split or takes only local files.
QStringList expandExec(const QString& exec, const QString& address);

struct ProgramChoice
{
    QString program;
    QStringList arguments;
    QString via; // a name for the user
};

// What the program choice may look at: the desktop file of the default handler for ftp
// addresses (empty text when there is none), programs on the PATH, and files.
struct FtpLookups
{
    QByteArray defaultHandler;
    std::function<QString(const QString&)> findExecutable; // "" when not installed
    std::function<bool(const QString&)> fileExists;
};

// The programs to try for an ftp:// address, best first: the desktop's handler unless it is a
// web browser, then FTP clients and file managers that can mount the address themselves.
QList<ProgramChoice> ftpPrograms(const QString& address, const FtpLookups& lookups);

} // namespace brindle
