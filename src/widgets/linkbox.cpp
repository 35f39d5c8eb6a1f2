// SPDX-License-Identifier: GPL-3.0-or-later
#include "linkbox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>

namespace brindle {

namespace {

// Qt names an editable combo box on Linux by its text, so a box with a name loses its number
// to assistive tools; this one is named as the program names it, its text is its value.
class LinkBoxAccessible : public QAccessibleWidget
{
public:
    explicit LinkBoxAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ComboBox) {}

    LinkBox* box() const { return static_cast<LinkBox*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return box()->accessibleName().isEmpty() ? box()->currentText() : box()->accessibleName();
        if (t == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }
    // The list first, then the text field, as Qt's own combo boxes have them.
    int childCount() const override { return 2; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1)
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (child->object() == box()->lineEdit())
            return 1;
        return -1;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        s.editable = true;
        return s;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name != showMenuAction() && name != pressAction())
            return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* linkBoxFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("brindle::LinkBox") && object && object->isWidgetType())
        return new LinkBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

LinkBox::LinkBox(QWidget* parent) : QComboBox(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(linkBoxFactory);
        return true;
    }();
    (void)installed;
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

void LinkBox::setSpokenName(const QString& name)
{
    setAccessibleName(name);
    lineEdit()->setAccessibleName(name);
    view()->setAccessibleName(tr("%1, entries").arg(name));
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
