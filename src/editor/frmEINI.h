// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings file editor: the whole of Settings.ini as text. Save keeps the old file as
// Settings.bak and Restore puts that copy back; both end the program, so that the next start
// reads the new file.

#include <QMainWindow>
#include <QPlainTextEdit>

#include "platform.h"
#include "wholefile.h"

class QAction;

namespace brindle {

// The editor's text box: Shift+Enter starts a new line like Enter, so that no line separator
// character ends up inside a line of the file.
class SettingsTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    // The text as typed, lines separated by '\n', every other character kept.
    QString text() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class frmEINI : public QMainWindow
{
    Q_OBJECT
public:
    frmEINI(Dialogs& dialogs, Services& services, QWidget* parent = nullptr);

    // Reads the settings file into the text box; a missing file shows as empty text.
    void Form_Load();

    void mnuSave_Click();
    void mnuRestore_Click();
    void mnuExit_Click();

    SettingsTextEdit* textBox() const { return Text1; }

signals:
    // Save or Restore is done: the program ends by closing its main window.
    void endProgramRequested();

private:
    void fail(const QString& text, const QString& reason);
    void finish();
    // The bytes a save writes: the very bytes that were read while the text is as it was shown
    // (the text box cannot hold every character a file may hold, a paragraph separator splits
    // its line), else the text in the file's own encoding and line breaks.
    QByteArray textBytes() const;
    // Whether the settings file still holds what the text box was filled from.
    bool unchangedSinceLoad(const config::WholeFile& current) const;

    Dialogs& dialogs_;
    Services& services_;
    config::TextLayout layout_;
    config::WholeFile loaded_; // the file as the text box was filled from it
    QString shown_;            // the text box's text right after that
    SettingsTextEdit* Text1 = nullptr;
    QAction* mnuSave = nullptr;
    QAction* mnuRestore = nullptr;
    QAction* mnuExit = nullptr;
};

} // namespace brindle
