// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Says that work is going on, with a busy bar and Cancel. The busy cursor shows at once; the
// window itself only when the work lasts longer than a moment, so quick work does not flash.

#include <QDialog>
#include <chrono>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace brindle {

class WorkingWindow : public QDialog
{
    Q_OBJECT
public:
    // `parent` is blocked while the window shows.
    WorkingWindow(const QString& text, QWidget* parent);
    ~WorkingWindow() override;

    // Busy cursor now, the window after `delay`.
    void start(std::chrono::milliseconds delay);
    // Hides the window and gives the cursor back; no `cancelled` follows.
    void finish();
    // How far the work is, for work that can tell; until then the bar only says it is busy. At
    // the end Cancel is disabled: the work is past the point where it could stop.
    void setProgress(qint64 done, qint64 total);

signals:
    // Cancel was clicked, or the window was closed.
    void cancelled();

protected:
    void reject() override;

private:
    QLabel* lblWorking = nullptr;
    QProgressBar* prgWorking = nullptr;
    QPushButton* cmdCancel = nullptr;
    QTimer* showTimer_ = nullptr;
    bool cursorSet_ = false;
};

} // namespace brindle
