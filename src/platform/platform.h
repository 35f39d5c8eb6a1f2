// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the windows ask of the operating system, in two interfaces: modal dialogs (Dialogs) and
// services that run on their own (Services). One implementation of each runs on Qt; tests pass
// scripted fakes. Nothing here names an operating system type.

#include <QFlags>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class QWidget;

namespace brindle {

// The title a message box carries when it has none of its own.
inline const QString kAppTitle = QStringLiteral("Brindle");

enum class Buttons
{
    Ok,
    OkCancel,
    YesNo
};
enum class Icon
{
    None,
    Critical,
    Exclamation
};
enum class Answer
{
    Ok,
    Cancel,
    Yes,
    No
};

struct Message
{
    QString text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    QString title;  // empty: kAppTitle
    QString detail; // shown apart from the text, for the curious: paths, reasons
};

// A file-open dialog control: it keeps its file name from one use to the next.
struct FileDialogState
{
    QString fileName;
    // The user may also type the name of a file that does not exist yet (where to write one).
    bool allowNewFile = false;
    // "Description (*.ext)|*.ext[|Description|patterns...]", empty for all files; the first pair
    // is the one selected when the dialog opens.
    QString filter;
};

class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Modal message box over `parent` (may be null).
    virtual Answer messageBox(QWidget* parent, const Message& message) = 0;
    // Modal file-open dialog. False when cancelled; the dialog's file name then stays as it was.
    virtual bool showOpenDialog(QWidget* parent, FileDialogState& dialog) = 0;
    // Modal one-line prompt with OK and Cancel; nullopt on Cancel. An empty title shows kAppTitle.
    virtual std::optional<QString> inputBox(QWidget* parent, const QString& prompt, const QString& title) = 0;
};

struct StartResult
{
    bool started = false;
    QString problem; // for the user, when nothing started
};

// One request to the shell's file service: copy or delete a single path.
struct ShellFileRequest
{
    enum class Operation
    {
        Copy,
        Delete
    };
    enum class Flag
    {
        NoConfirmation = 0x1, // replace and delete without asking
        AllowUndo = 0x2,      // replaced and deleted files go to the trash
        KeepTarget = 0x4,     // a replaced file keeps its permissions and owner
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    Operation operation = Operation::Copy;
    QString from;
    QString to;
    Flags flags;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(ShellFileRequest::Flags)

// Work that runs while the window goes on. It reports once through `finished`, also after
// cancel(); destroying the job cancels it.
class Job : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void cancel() = 0;
signals:
    void progress(qint64 done, qint64 total);
};

// What an HTTP GET accepts: the answers it is for are small text files.
inline constexpr qint64 kHttpBodyLimit = 64 * 1024;
inline constexpr int kHttpRedirectLimit = 3;

struct HttpResult
{
    bool ok = false;
    bool cancelled = false;
    int status = 0; // the HTTP status, 0 when no answer came
    QString body;
    QString error; // for the user, when not ok
};

class HttpJob : public Job
{
    Q_OBJECT
public:
    using Job::Job;
signals:
    void finished(const brindle::HttpResult& result);
};

struct ProcessResult
{
    bool started = false;
    bool cancelled = false;
    int exitCode = -1;
    QString output;  // standard output and error as they came
    QString problem; // for the user, when it did not start or did not end by itself
};

class ProcessJob : public Job
{
    Q_OBJECT
public:
    using Job::Job;
signals:
    void finished(const brindle::ProcessResult& result);
};

// How an address was handed to another program.
struct OpenResult
{
    bool opened = false;
    QString via;     // the program that got it, for the curious
    QString problem; // for the user, when nothing could open it
};

struct FileResult
{
    bool ok = false;
    bool cancelled = false;
    QString error; // for the user, when not ok
};

class FileJob : public Job
{
    Q_OBJECT
public:
    using Job::Job;
signals:
    void finished(const brindle::FileResult& result);
};

// Opening things on the desktop.
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    // Shows a web address in a new window of the user's web browser where the browser allows it.
    virtual bool openInBrowser(const QString& address) = 0;
    // Opens an ftp:// address in a program that can show it: the desktop's handler for ftp
    // addresses, else an installed FTP client or a file manager that can mount it. Never hands it
    // to a web browser, which would only show an error.
    virtual OpenResult openFtp(const QString& address) = 0;
    // Opens a local folder in the desktop's file browser.
    virtual bool openFolder(const QString& path) = 0;
    // Puts text on the clipboard.
    virtual void setClipboardText(const QString& text) = 0;
    // Today's date as the system writes a short date.
    virtual QString shortDate() const = 0;
};

// Starting other programs.
class ProcessServices
{
public:
    virtual ~ProcessServices() = default;

    // Starts a stored command line without waiting for it.
    virtual StartResult startProcess(const QString& commandLine) = 0;
    // Runs a program with these arguments in `workingDirectory`, standard input closed, and
    // reports its end and its output. Windows programs run through Wine where needed.
    virtual std::unique_ptr<ProcessJob> runProcess(const QString& program, const QStringList& arguments,
                                                   const QString& workingDirectory) = 0;
};

// The network.
class NetworkServices
{
public:
    virtual ~NetworkServices() = default;

    // One HTTP GET that must be over within `deadline`. The body may hold kHttpBodyLimit bytes; a
    // longer one fails without being kept. Redirects are followed only on the same server (scheme,
    // host and port), kHttpRedirectLimit at most; one to another server fails.
    virtual std::unique_ptr<HttpJob> httpGet(const QString& url, std::chrono::milliseconds deadline) = 0;
};

// The shell's copy and trash.
class ShellFileServices
{
public:
    virtual ~ShellFileServices() = default;

    // Copies or deletes one file, asking over `parent` first as the request's flags say, and
    // telling the user of a failure. The copy runs off the window's thread and shows its progress
    // over `parent` when it takes more than a moment. The job always reports once, on a later
    // turn of the event loop, never inside this call: ok when done, cancelled when the user
    // declined or cancelled. Destroying the job cancels a copy, which leaves the destination as
    // it was.
    virtual std::unique_ptr<FileJob> shellFileOperation(QWidget* parent, const ShellFileRequest& request) = 0;
};

// Everything the windows ask of the system besides dialogs.
class Services : public DesktopServices,
                 public ProcessServices,
                 public NetworkServices,
                 public ShellFileServices
{
};

// Starts a command line and tells the user plainly when nothing could be started.
void startProgram(Dialogs& dialogs, ProcessServices& services, QWidget* parent, const QString& commandLine);

// A message box with only an OK button.
void tell(Dialogs& dialogs, QWidget* parent, const QString& text, Icon icon = Icon::None,
          const QString& detail = QString());

} // namespace brindle
