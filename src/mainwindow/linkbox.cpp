#include "linkbox.h"

#include <QKeyEvent>
#include <QListView>

namespace brindle {

LinkBox::LinkBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // typing must not select entries behind the user's back
    // Sized from the font, never from its entries: measuring 999 entries costs a visible pause.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setUniformItemSizes(true);
    // A hidden box leaves its gap; the others keep their places.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);

    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!editing_)
            emit picked(index);
    });
}

void LinkBox::keyPressEvent(QKeyEvent* event)
{
    // Confirming typed text that equals an entry makes the combo box activate that entry.
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    editing_ = confirm;
    QComboBox::keyPressEvent(event);
    editing_ = false;
}

void LinkBox::focusOutEvent(QFocusEvent* event)
{
    editing_ = true;
    QComboBox::focusOutEvent(event);
    editing_ = false;
}

void LinkBox::wheelEvent(QWheelEvent* event)
{
    event->ignore(); // scrolling over the window must not start programs
}

} // namespace brindle
