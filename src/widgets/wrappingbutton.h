// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A push button whose caption wraps onto a second line, and past that is cut with "…" at its
// end, instead of spilling over the button's edges. Its text() stays the caption as set.

#include <QPushButton>

namespace brindle {

class WrappingButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace brindle
