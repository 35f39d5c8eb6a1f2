#include "linkbox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>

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

void LinkBox::setName(const QString& text)
{
    setCurrentIndex(-1);
    setEditText(text);
    lineEdit()->setCursorPosition(0); // a long name shows its beginning
}

void LinkBox::showPopup()
{
    // The list may be wider than the box so that long entries show whole, up to the screen's
    // width. Measured when it opens, not when the box is filled.
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    const int frame = 2 * view()->frameWidth() + 4 * metrics.averageCharWidth() +
                      view()->verticalScrollBar()->sizeHint().width();
    const int screenWidth = screen() ? screen()->availableGeometry().width() : widest + frame;
    view()->setMinimumWidth(std::min(widest + frame, screenWidth));
    QComboBox::showPopup();
}

void LinkBox::keyPressEvent(QKeyEvent* event)
{
    // Confirming typed text that equals an entry makes the combo box activate that entry.
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    editing_ = confirm;
    QComboBox::keyPressEvent(event);
    editing_ = false;
}

void LinkBox::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    // The name shows from its beginning while the box rests; typing goes on at its end.
    if (event->reason() != Qt::MouseFocusReason && !lineEdit()->hasSelectedText())
        lineEdit()->end(false);
}

void LinkBox::focusOutEvent(QFocusEvent* event)
{
    editing_ = true;
    QComboBox::focusOutEvent(event);
    editing_ = false;
    lineEdit()->setCursorPosition(0);
}

void LinkBox::wheelEvent(QWheelEvent* event)
{
    event->ignore(); // scrolling over the window must not start programs
}

} // namespace brindle
