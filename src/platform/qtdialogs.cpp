// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtdialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace brindle {

// Builds a QMessageBox on the stack from the Message, runs it modally and maps the standard button
// that exec() returns back to an Answer.
Answer QtDialogs::messageBox(QWidget* parent, const Message& message)
{
    QMessageBox box(parent);
    box.setWindowTitle(message.title.isEmpty() ? kAppTitle : message.title);
    box.setText(message.text);
    // An empty detail leaves the informative text unset, so no second paragraph appears under the
    // text.
    if (!message.detail.isEmpty())
        box.setInformativeText(message.detail);
    switch (message.icon) {
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    switch (message.buttons) {
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // Escape maps to Cancel for OkCancel and to Ok for a lone Ok button.
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    }
    // exec() yields the StandardButton that was clicked, and any value not listed falls to the
    // default branch.
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        // Closed without a button: the safe answer of the box's buttons.
        return message.buttons == Buttons::YesNo      ? Answer::No
               : message.buttons == Buttons::OkCancel ? Answer::Cancel
                                                      : Answer::Ok;
    }
}

// Turns "Description (*.ext)|*.ext;*.e2" pairs into Qt's "Description (*.ext *.e2)" entries joined
// by ";;". The description is cut at its first "(" and trimmed, and semicolons between patterns
// become spaces. For example, "Text (*.txt)|*.txt;*.log|All|*" becomes "Text (*.txt *.log);;All
// (*)". A trailing description with no pattern part is dropped by the i + 1 test.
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

// The current fileName seeds the dialog. It returns true and stores the choice with native
// separators only when a name came back.
bool QtDialogs::showOpenDialog(QWidget* parent, FileDialogState& dialog)
{
    QString chosen;
    if (dialog.allowNewFile) {
        // An open dialog that also takes a name not on disk yet, and does not ask about replacing.
        QFileDialog box(parent, QString(), dialog.fileName, toQtFilter(dialog.filter));
        box.setFileMode(QFileDialog::AnyFile);
        box.setAcceptMode(QFileDialog::AcceptOpen);
        // An accepted box with no selection leaves chosen empty, so it counts as cancelled.
        if (box.exec() == QDialog::Accepted && !box.selectedFiles().isEmpty())
            chosen = box.selectedFiles().constFirst();
    } else {
        // getOpenFileName returns an empty string on cancel and accepts only existing files.
        chosen = QFileDialog::getOpenFileName(parent, QString(), dialog.fileName, toQtFilter(dialog.filter));
    }
    if (chosen.isEmpty())
        return false;
    dialog.fileName = QDir::toNativeSeparators(chosen);
    return true;
}

// The ok flag, not the text, tells Cancel apart from an accepted empty entry, so an empty string
// is a valid answer.
std::optional<QString> QtDialogs::inputBox(QWidget* parent, const QString& prompt, const QString& title)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title.isEmpty() ? kAppTitle : title, prompt,
                                               QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

} // namespace brindle
