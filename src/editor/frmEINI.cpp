// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmEINI.h"

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTextDocument>

#include "backdrop.h"
#include "config.h"

namespace brindle {

QString SettingsTextEdit::text() const
{
    // toPlainText() would turn non-breaking spaces into spaces; the file keeps them.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}

void SettingsTextEdit::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

frmEINI::frmEINI(Dialogs& dialogs, Services& services, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), services_(services)
{
    setObjectName(QStringLiteral("frmEINI"));
    setWindowTitle(tr("Edit INI (Advanced)"));
    setWindowIcon(programIcon());

    mnuSave = menuBar()->addAction(tr("Save"));
    mnuSave->setObjectName(QStringLiteral("mnuSave"));
    mnuRestore = menuBar()->addAction(tr("Restore"));
    mnuRestore->setObjectName(QStringLiteral("mnuRestore"));
    mnuExit = menuBar()->addAction(tr("Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    connect(mnuSave, &QAction::triggered, this, &frmEINI::mnuSave_Click);
    connect(mnuRestore, &QAction::triggered, this, &frmEINI::mnuRestore_Click);
    connect(mnuExit, &QAction::triggered, this, &frmEINI::mnuExit_Click);

    // The text box fills the window as it first opens and keeps that size when the window is
    // resized.
    auto* central = new QWidget(this);
    setCentralWidget(central);
    Text1 = new SettingsTextEdit(central);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(tr("Settings file"));
    // Scroll bars where the file needs them and one line of the file per line: a settings file
    // runs to thousands of lines, and a wrapped key line reads like two.
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setPlainText(QStringLiteral("Text1"));
    const QSize client(qRound(321.0 * logicalDpiX() / 96.0), qRound(425.0 * logicalDpiY() / 96.0));
    Text1->setGeometry(QRect(QPoint(0, 0), client));
    resize(client.width(), client.height() + menuBar()->sizeHint().height());
    setFocusProxy(Text1);
}

void frmEINI::Form_Load()
{
    config::WholeFile file = config::readWholeFile(config::settingsFilePath());
    if (file.state == config::FileState::Failed) {
        // Nothing to save from: an empty text saved over an unreadable file would lose it.
        Text1->clear();
        Text1->setReadOnly(true);
        mnuSave->setEnabled(false);
        fail(tr("The settings file %1 cannot be read, so it cannot be edited here.")
                 .arg(QDir::toNativeSeparators(config::settingsFilePath())),
             file.error);
        return;
    }
    config::DecodedText decoded = config::decodeSettingsText(file.bytes);
    layout_ = std::move(decoded.layout);
    Text1->setPlainText(decoded.text);
    loaded_ = std::move(file);
    shown_ = Text1->text();
}

QByteArray frmEINI::textBytes() const
{
    const QString text = Text1->text();
    if (loaded_.state == config::FileState::Read && text == shown_)
        return loaded_.bytes;
    return config::encodeSettingsText(text, layout_);
}

bool frmEINI::unchangedSinceLoad(const config::WholeFile& current) const
{
    return current.state == loaded_.state && current.bytes == loaded_.bytes;
}

void frmEINI::fail(const QString& text, const QString& reason)
{
    tell(dialogs_, this, text, Icon::Critical, reason);
}

void frmEINI::finish()
{
    tell(dialogs_, this,
         tr("Now exiting to prevent any memory leaks. Your new settings will be in effect when you next load "
            "the program."));
    emit endProgramRequested();
}

void frmEINI::mnuSave_Click()
{
    const Answer answer = dialogs_.messageBox(
        this,
        Message{tr("This action will overwrite your settings.ini file with the one you just made. A backup "
                   "copy will be made and cane be restored by choosing 'Restore' from the toolbar."),
                Buttons::OkCancel,
                Icon::None,
                {},
                {}});
    if (answer == Answer::Cancel)
        return;

    const QString settingsPath = config::settingsFilePath();
    const QString backupPath = config::settingsBackupPath();
    const QByteArray bytes = textBytes();
    // What was read unchanged goes back as it was; an edited text must make a file Brindle reads.
    const bool edited = loaded_.state != config::FileState::Read || bytes != loaded_.bytes;
    if (const QString why = edited ? config::unusableSettings(bytes) : QString(); !why.isEmpty()) {
        fail(tr("This text cannot be saved: Brindle could not read it back as its settings file. Nothing "
                "was saved."),
             why);
        return;
    }
    // The backup first, as a whole new file; the settings file is replaced only once it is safe.
    // Both happen under the settings' update lock; when another program wrote the file since it
    // was looked at here, it is looked at again.
    for (;;) {
        const config::WholeFile current = config::readWholeFile(settingsPath);
        if (current.state == config::FileState::Failed) {
            fail(tr("The settings file %1 cannot be read, so no backup of it could be made. Nothing was "
                    "saved.")
                     .arg(QDir::toNativeSeparators(settingsPath)),
                 current.error);
            return;
        }
        // Another program, or the setup window, may have written the file since it was shown
        // here: its change is not lost without the user choosing so.
        if (!unchangedSinceLoad(current)) {
            const Answer choice = dialogs_.messageBox(
                this, Message{tr("The settings file %1 was changed by another program, or by the setup "
                                 "window, since it was opened here.\n\nYes: save your text over it; the "
                                 "changed file is kept as the backup copy.\nNo: show the changed file here "
                                 "instead; your edits are dropped and nothing is saved.")
                                  .arg(QDir::toNativeSeparators(settingsPath)),
                              Buttons::YesNo,
                              Icon::Exclamation,
                              {},
                              {}});
            if (choice != Answer::Yes) {
                Form_Load();
                return;
            }
        }
        QString error;
        switch (config::saveSettingsFile(current, bytes, backupPath, error)) {
        case config::SaveOutcome::Saved:
            break;
        case config::SaveOutcome::Changed:
            continue;
        case config::SaveOutcome::BackupFailed:
            fail(tr("The backup copy %1 cannot be written. Nothing was saved.")
                     .arg(QDir::toNativeSeparators(backupPath)),
                 error);
            return;
        case config::SaveOutcome::Failed:
            fail(tr("The settings file %1 cannot be written; it was left as it was.")
                     .arg(QDir::toNativeSeparators(settingsPath)),
                 error);
            return;
        }
        break;
    }
    config::write(config::kIniBackedUp, QStringLiteral("Yes"));
    finish();
}

void frmEINI::mnuRestore_Click()
{
    const QString flag = config::read(config::kIniBackedUp);
    if (flag.isEmpty() || flag == u"no" || flag == u"No") {
        tell(dialogs_, this, tr("No backup to restore from!"), Icon::Exclamation);
        return;
    }
    const QString backupPath = config::settingsBackupPath();
    const config::WholeFile backup = config::readWholeFile(backupPath);
    if (backup.state == config::FileState::Missing) {
        tell(dialogs_, this,
             tr("The backup copy %1 is missing, so there is nothing to restore. Your settings file was not "
                "changed.")
                 .arg(QDir::toNativeSeparators(backupPath)),
             Icon::Exclamation);
        return;
    }
    if (backup.state == config::FileState::Failed) {
        fail(tr("The backup copy %1 cannot be read. Your settings file was not changed.")
                 .arg(QDir::toNativeSeparators(backupPath)),
             backup.error);
        return;
    }
    if (const QString why = config::unusableSettings(backup.bytes); !why.isEmpty()) {
        fail(tr("The backup copy %1 is not a settings file Brindle can read, so it was not restored. Your "
                "settings file and the backup were left as they were.")
                 .arg(QDir::toNativeSeparators(backupPath)),
             why);
        return;
    }
    const Answer answer = dialogs_.messageBox(
        this, Message{tr("This action will overwrite the settings.ini file you are currently using, copy the "
                         "backup over it, and delete the backup. Continue anyway?"),
                      Buttons::YesNo,
                      Icon::None,
                      {},
                      {}});
    if (answer != Answer::Yes)
        return;

    QString error;
    if (!config::replaceSettingsFile(backup.bytes, error)) {
        fail(tr("The settings file %1 cannot be written; it was left as it was, and so was the backup.")
                 .arg(QDir::toNativeSeparators(config::settingsFilePath())),
             error);
        return;
    }
    // Only now that the settings file holds the backup's bytes may the backup go, and then to
    // the trash, where the user can still find it.
    services_.shellFileOperation(
        this, ShellFileRequest{ShellFileRequest::Operation::Delete,
                               QDir::toNativeSeparators(backupPath),
                               {},
                               ShellFileRequest::Flag::NoConfirmation | ShellFileRequest::Flag::AllowUndo});
    config::write(config::kIniBackedUp, QStringLiteral("No"));
    finish();
}

void frmEINI::mnuExit_Click()
{
    close();
}

} // namespace brindle
