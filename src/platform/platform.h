#pragma once
// The services the windows ask of the operating system. One implementation runs on Qt
// (qtplatform.h); tests pass a scripted fake. Nothing here names an operating system type.

#include <QString>
#include <optional>

namespace brindle {

// Message box style: one button code plus one icon code.
namespace MsgBox {
enum Style : int
{
    OkOnly = 0,
    OkCancel = 1,
    YesNo = 4,
    Critical = 16,
    Exclamation = 48,
};
enum Answer : int
{
    Ok = 1,
    Cancel = 2,
    Yes = 6,
    No = 7,
};
} // namespace MsgBox

// The title a message box carries when it has none of its own.
inline const QString kAppTitle = QStringLiteral("Brindle");

// How a started program's window first appears.
enum class WindowStyle : int
{
    Hidden = 0,
    Normal = 1,
    Minimized = 2
};

// A file-open dialog control: it keeps its file name from one use to the next.
struct FileDialogState
{
    QString fileName;
    QString filter; // "Description (*.ext)|*.ext", empty for all files
};

// One request to the shell's file service: copy or delete a single path.
struct ShellFileRequest
{
    enum Operation : int
    {
        Copy = 2,
        Delete = 3
    };
    static constexpr int NoConfirmation = 0x10; // replace and delete without asking
    static constexpr int AllowUndo = 0x40;      // deleted files go to the trash

    Operation operation = Copy;
    QString from;
    QString to;
    int flags = 0;
};

struct StartResult
{
    bool started = false;
    QString problem; // for the user, when nothing started
};

struct HttpResult
{
    bool ok = false;
    QString body;
    QString error;
};

class Platform
{
public:
    virtual ~Platform() = default;

    // Modal message box; an empty title shows kAppTitle. Returns an MsgBox::Answer.
    virtual int messageBox(const QString& text, int style, const QString& title = QString()) = 0;
    // Modal file-open dialog. False when cancelled; the dialog's file name then stays as it was.
    virtual bool showOpenDialog(FileDialogState& dialog) = 0;
    // Modal one-line prompt with OK and Cancel; nullopt on Cancel.
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& title = QString()) = 0;
    // Starts a stored command line without waiting for it.
    virtual StartResult startProcess(const QString& commandLine, WindowStyle style) = 0;
    // Copies or deletes one file, asking and reporting as the request's flags say.
    virtual bool shellFileOperation(const ShellFileRequest& request) = 0;
    // Shows an address in the user's web browser (or file manager, for ftp: and folders).
    virtual bool openInBrowser(const QString& address) = 0;
    // One blocking HTTP GET; the body as text.
    virtual HttpResult httpGet(const QString& url, int timeoutSeconds) = 0;
    // The folder that holds the program's executable.
    virtual QString programFolder() const = 0;
    // Today's date as the system writes a short date.
    virtual QString shortDate() const = 0;
};

// Starts a command line and tells the user plainly when nothing could be started.
void startProgram(Platform& platform, const QString& commandLine, WindowStyle style);

} // namespace brindle
