// SPDX-License-Identifier: GPL-3.0-or-later
#include "linklist.h"

#include <QKeyEvent>

namespace brindle {

// Only one line can be selected at a time, and the list keeps the order in which it was filled.
LinkList::LinkList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    // A click below the last line gives an invalid index, so nothing is emitted.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit chosen(index.row());
    });
}

void LinkList::keyPressEvent(QKeyEvent* event)
{
    // The current row is compared before and after the base class handles the key, so a key that
    // moves nothing (Up on the first line) or leaves no current row (-1) emits nothing.
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before && currentRow() >= 0)
        emit chosen(currentRow());
}

} // namespace brindle
