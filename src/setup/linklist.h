// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list of a link box's entries on a setup page. `chosen` fires when the user clicks a line
// or moves to a line with the keyboard, never when the program fills or selects the list.

#include <QListWidget>

namespace brindle {

class LinkList : public QListWidget
{
    Q_OBJECT
public:
    explicit LinkList(QWidget* parent = nullptr);

signals:
    void chosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace brindle
