// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's picture behind a window's controls, and its icon.

#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace brindle {

// Draws the picture unscaled from the top-left corner; a larger window (big fonts) continues
// in the picture's darkest tone.
class Backdrop : public QWidget
{
    Q_OBJECT
public:
    explicit Backdrop(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

QIcon programIcon();

} // namespace brindle
