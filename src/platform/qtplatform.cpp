/*
 * Implements the QtPlatform interface on Qt in one class: message, file and input dialogs,
 * detached program starts, single-file copy and delete, opening addresses, a blocking HTTP GET,
 * the program folder and the date. The dialogs, the file copy and httpGet all keep the caller
 * waiting until they are done, and httpGet does so by spinning a local event loop. The only state
 * is a QNetworkAccessManager made on the first request and deleted with the object.
 * shellFileOperation goes through messageBox both to ask and to report failures.
 */
#include "qtplatform.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "commandline.h"

namespace brindle {

QtPlatform::QtPlatform() = default;
// network_ is created lazily by network(), so it may still be null here, which delete accepts.
QtPlatform::~QtPlatform()
{
    delete network_;
}

// The style packs two fields: the low four bits pick the buttons and the high four the icon, each
// read through its own mask. Unknown values fall back to no icon and a lone Ok button. The box has
// no parent window.
int QtPlatform::messageBox(const QString& text, int style, const QString& title)
{
    QMessageBox box;
    box.setWindowTitle(title.isEmpty() ? kAppTitle : title);
    box.setText(text);
    switch (style & 0xF0) {
    case MsgBox::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgBox::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    switch (style & 0x0F) {
    case MsgBox::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MsgBox::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return MsgBox::Cancel;
    case QMessageBox::Yes:
        return MsgBox::Yes;
    case QMessageBox::No:
        return MsgBox::No;
    case QMessageBox::Ok:
        return MsgBox::Ok;
    // The fallback reads the same button mask, so a YesNo box closed any other way answers No.
    default:
        // Closed without a button: the safe answer of the box's buttons.
        return (style & 0x0F) == MsgBox::YesNo      ? MsgBox::No
               : (style & 0x0F) == MsgBox::OkCancel ? MsgBox::Cancel
                                                    : MsgBox::Ok;
    }
}

// Converts description and pattern pairs into "Description (patterns)" entries joined by ";;", as
// toQtFilter in qtdialogs.cpp does.
QString toQtFilter(const QString& filter)
{
    if (filter.isEmpty())
        return {};
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << QStringLiteral("%1 (%2)").arg(parts[i].section(u'(', 0, 0).trimmed(), patterns);
    }
    return out.join(QStringLiteral(";;"));
}

// The active window, if any, is the parent. On cancel fileName stays as it was, and a chosen path
// is stored with native separators.
bool QtPlatform::showOpenDialog(FileDialogState& dialog)
{
    const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(),
                                                        dialog.fileName, toQtFilter(dialog.filter));
    if (chosen.isEmpty())
        return false;
    dialog.fileName = QDir::toNativeSeparators(chosen);
    return true;
}

std::optional<QString> QtPlatform::inputBox(const QString& prompt, const QString& title)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), title.isEmpty() ? kAppTitle : title, prompt,
                              QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

// The wine path from PATH, empty when none is found, goes to planLaunch along with the command
// line. A plan that is not ok returns its problem unchanged.
StartResult QtPlatform::startProcess(const QString& commandLine, WindowStyle)
{
    // A window style cannot be imposed on another program's windows here; they open as they like.
    const LaunchPlan plan = planLaunch(commandLine, QStandardPaths::findExecutable(QStringLiteral("wine")));
    if (!plan.ok())
        return {false, plan.problem};
    QProcess process;
    process.setProgram(plan.program);
    process.setArguments(plan.arguments);
    process.setWorkingDirectory(plan.workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    // startDetached leaves the program running after this QProcess object is destroyed, with
    // standard input read from the null device.
    if (!process.startDetached())
        return {false,
                QStringLiteral("%1 could not be started: %2").arg(plan.program, process.errorString())};
    return {true, {}};
}

// Returns true only when the file was deleted or fully copied. A declined prompt returns false
// silently, and any other failure shows a Critical box first.
bool QtPlatform::shellFileOperation(const ShellFileRequest& request)
{
    const bool ask = !(request.flags & ShellFileRequest::NoConfirmation);
    const QString from = QDir::fromNativeSeparators(request.from);
    auto fail = [&](const QString& what) {
        messageBox(what, MsgBox::OkOnly | MsgBox::Critical);
        return false;
    };

    if (request.operation == ShellFileRequest::Delete) {
        if (!QFileInfo(from).isFile())
            return fail(QStringLiteral("Cannot delete %1: there is no such file.").arg(request.from));
        if (ask && messageBox(QStringLiteral("Are you sure you want to delete %1?").arg(request.from),
                              MsgBox::YesNo | MsgBox::Exclamation) != MsgBox::Yes)
            return false;
        QFile file(from);
        // AllowUndo sends the file to the trash; otherwise it is removed for good.
        const bool done = (request.flags & ShellFileRequest::AllowUndo) ? file.moveToTrash() : file.remove();
        return done || fail(QStringLiteral("Cannot delete %1: %2").arg(request.from, file.errorString()));
    }

    QString to = QDir::fromNativeSeparators(request.to);
    // A folder as target means a file of the source's name inside it, so copying /a/b.txt to /tmp
    // gives /tmp/b.txt.
    if (QFileInfo(to).isDir())
        to = QDir(to).filePath(QFileInfo(from).fileName());
    const QString shownTo = QDir::toNativeSeparators(to);
    QFile source(from);
    // The source is opened before the replace prompt, so an unreadable source fails without asking
    // anything.
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot copy %1: %2").arg(request.from, source.errorString()));
    if (ask && QFileInfo::exists(to) &&
        messageBox(QStringLiteral("%1 already exists. Do you want to replace it?").arg(shownTo),
                   MsgBox::YesNo | MsgBox::Exclamation) != MsgBox::Yes)
        return false;
    // Written beside the target and renamed over it, so a failed copy never leaves half a file.
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot copy to %1: %2").arg(shownTo, target.errorString()));
    // Reads 64 KiB at a time, which keeps memory flat for any file size. An early return destroys
    // the target uncommitted, and QSaveFile then discards its temporary file.
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0)
            return fail(QStringLiteral("Cannot read %1: %2").arg(request.from, source.errorString()));
        if (n == 0)
            break;
        if (target.write(buffer, n) != n)
            return fail(QStringLiteral("Cannot write %1: %2").arg(shownTo, target.errorString()));
    }
    if (!target.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(shownTo, target.errorString()));
    return true;
}

bool QtPlatform::openInBrowser(const QString& address)
{
    // fromUserInput also takes an address without a scheme and gives a bare host name an http
    // scheme.
    return QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

QNetworkAccessManager* QtPlatform::network()
{
    if (!network_)
        network_ = new QNetworkAccessManager;
    return network_;
}

// Blocks the caller in a local event loop until the reply finishes. User input is held back
// meanwhile, but timers and other events still run. The seconds become milliseconds of allowed
// silence, so 10 gives 10000.
HttpResult QtPlatform::httpGet(const QString& url, int timeoutSeconds)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutSeconds * 1000);
    QNetworkReply* reply = network()->get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    HttpResult result;
    if (reply->error() == QNetworkReply::NoError) {
        result.ok = true;
        result.body = QString::fromUtf8(reply->readAll());
    } else {
        result.error = reply->errorString();
    }
    // The reply belongs to the manager, and deleteLater frees it once control is back in an event
    // loop.
    reply->deleteLater();
    return result;
}

QString QtPlatform::programFolder() const
{
    return QCoreApplication::applicationDirPath();
}

QString QtPlatform::shortDate() const
{
    // Uses the system locale's short date format rather than the application's default locale.
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}

} // namespace brindle
