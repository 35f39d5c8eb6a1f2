// SPDX-License-Identifier: GPL-3.0-or-later
#include "wrappingbutton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <algorithm>

namespace brindle {

namespace {

// The caption in at most `maxLines` lines of `width`: words wrapped, a word too long for a line
// broken anywhere, and the last line elided at its end when the text goes on.
QStringList fitLines(const QString& text, const QFont& font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() + 1 == maxLines) {
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

void WrappingButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
    // A margin of its own, so a caption with no blanks never touches the button's edges.
    const int margin = fontMetrics().averageCharWidth();
    const QRect area =
        style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(margin, 0, -margin, 0);
    // Two lines at most, with room above and below them.
    const int maxLines = std::clamp(
        (area.height() - fontMetrics().height() / 2) / std::max(1, fontMetrics().lineSpacing()), 1, 2);
    style()->drawItemText(&p, area, Qt::AlignCenter, option.palette, isEnabled(),
                          fitLines(caption, font(), area.width(), maxLines).join(u'\n'),
                          QPalette::ButtonText);
}

} // namespace brindle
