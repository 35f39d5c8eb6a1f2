// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoration.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace brindle {

namespace {

const char kDecorative[] = "brindleDecorative";

// Neither shown nor named for assistive tools (as aria-hidden): screen readers pass over it.
class DecorationAccessible : public QAccessibleWidget
{
public:
    explicit DecorationAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Separator) {}

    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.offscreen = true;
        s.focusable = false;
        return s;
    }
};

QAccessibleInterface* decorationFactory(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && object->property(kDecorative).toBool())
        return new DecorationAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void hideFromAssistiveTools(QWidget* widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(decorationFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kDecorative, true);
    // A widget may have been given its usual interface while it was built (a label setting its
    // text asks for one): that one goes, and the next question gets the decoration's.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (iface && !dynamic_cast<DecorationAccessible*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

} // namespace brindle
