// SPDX-License-Identifier: GPL-3.0-or-later
#include "backdrop.h"

#include <QPainter>

namespace brindle {

Backdrop::Backdrop(QWidget* parent) : QWidget(parent), picture_(QStringLiteral(":/brindle/background.jpg"))
{
    setAutoFillBackground(false);
}

void Backdrop::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The whole widget is filled first, so any area beyond the unscaled picture shows this colour;
    // the fill covers every pixel, so automatic filling is turned off.
    p.fillRect(rect(), QColor(0x12, 0x1c, 0x27));
    p.drawPixmap(0, 0, picture_);
}

QIcon programIcon()
{
    return QIcon(QStringLiteral(":/brindle/brindle.png"));
}

} // namespace brindle
