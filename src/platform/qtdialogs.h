// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The modal dialogs on Qt.

#include "platform.h"

namespace brindle {

class QtDialogs : public Dialogs
{
public:
    Answer messageBox(QWidget* parent, const Message& message) override;
    bool showOpenDialog(QWidget* parent, FileDialogState& dialog) override;
    std::optional<QString> inputBox(QWidget* parent, const QString& prompt, const QString& title) override;
};

// Converts "Description (*.ext)|*.ext" into the form Qt's file dialogs take.
QString toQtFilter(const QString& filter);

} // namespace brindle
