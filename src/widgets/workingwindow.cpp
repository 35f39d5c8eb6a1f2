// SPDX-License-Identifier: GPL-3.0-or-later
#include "workingwindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "backdrop.h"

namespace brindle {

WorkingWindow::WorkingWindow(const QString& text, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWorking"));
    setWindowTitle(tr("Brindle"));
    setWindowIcon(programIcon());
    // Only the parent window is blocked while this is open.
    setWindowModality(Qt::WindowModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblWorking = new QLabel(text, this);
    lblWorking->setObjectName(QStringLiteral("lblWorking"));
    lblWorking->setWordWrap(true);
    prgWorking = new QProgressBar(this);
    prgWorking->setObjectName(QStringLiteral("prgWorking"));
    prgWorking->setRange(0, 0); // no measure of how far: just busy
    prgWorking->setTextVisible(false);
    prgWorking->setAccessibleName(tr("Working"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    cmdCancel = buttons->button(QDialogButtonBox::Cancel);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAccessibleName(tr("Cancel"));
    // Cancel goes through the overridden reject, which may refuse.
    connect(buttons, &QDialogButtonBox::rejected, this, &WorkingWindow::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblWorking);
    layout->addWidget(prgWorking);
    layout->addWidget(buttons);
    // The window is at least 64 average characters wide.
    setMinimumWidth(fontMetrics().averageCharWidth() * 64);

    showTimer_ = new QTimer(this);
    showTimer_->setSingleShot(true);
    // The dialog appears only when the delay runs out; a finish before then stops the timer, so a
    // short job never shows it.
    connect(showTimer_, &QTimer::timeout, this, &QDialog::show);
}

WorkingWindow::~WorkingWindow()
{
    // Destroying the window restores any busy cursor even if finish was never called.
    finish();
}

void WorkingWindow::start(std::chrono::milliseconds delay)
{
    // The cursor is overridden only once per start/finish pair, so finish's single restore
    // balances it; calling start again only restarts the delay.
    if (!cursorSet_) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        cursorSet_ = true;
    }
    showTimer_->start(delay);
}

void WorkingWindow::finish()
{
    showTimer_->stop();
    hide();
    if (cursorSet_) {
        QApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
}

void WorkingWindow::setProgress(qint64 done, qint64 total)
{
    // A total of zero or less returns the bar to its busy state.
    if (total <= 0) {
        prgWorking->setRange(0, 0);
        prgWorking->setTextVisible(false);
        return;
    }
    constexpr int kSteps = 1000; // the bar's range is an int; a map's size is not
    prgWorking->setRange(0, kSteps);
    prgWorking->setTextVisible(true);
    // done is first clamped to 0 ... total. For example, 3,000,000,000 of 6,000,000,000 gives 3e9
    // * 1000 / 6e9 = 500, so the bar shows half.
    prgWorking->setValue(static_cast<int>(qBound<qint64>(0, done, total) * kSteps / total));
    // Once all is done only the last flush is left, and it cannot be stopped.
    cmdCancel->setEnabled(done < total);
}

void WorkingWindow::reject()
{
    // Once Cancel is disabled, Escape and the button both do nothing.
    if (!cmdCancel->isEnabled())
        return;
    // The window is hidden and the cursor restored before listeners react to the signal.
    finish();
    emit cancelled();
}

} // namespace brindle
