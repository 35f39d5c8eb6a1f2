// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines and separating marks that only decorate: assistive tools skip them.

class QWidget;

namespace brindle {

// Call right after creating `widget`, before anything asks for its accessible interface.
void hideFromAssistiveTools(QWidget* widget);

} // namespace brindle
