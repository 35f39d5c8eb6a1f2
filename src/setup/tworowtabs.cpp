// SPDX-License-Identifier: GPL-3.0-or-later
#include "tworowtabs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGridLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QVBoxLayout>

namespace brindle {

namespace {

// Each tab appears to assistive tools with the page tab role, named by its caption unless it was
// given an accessible name, and pressing it acts as a click.
class StripTabAccessible : public QAccessibleWidget
{
public:
    explicit StripTabAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return tab()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        // Selection follows the owner's current index; setCurrentIndex sends the matching
        // state-change events when it moves.
        s.selected = tab()->isSelectedTab();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            tab()->click();
    }

private:
    StripTab* tab() const { return static_cast<StripTab*>(widget()); }
};

// Qt passes the object's namespaced class name; anything not recognised returns null so Qt falls
// back to its usual interfaces.
QAccessibleInterface* tabAccessibleFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("brindle::StripTab"))
        return new StripTabAccessible(widget);
    if (className == QLatin1String("brindle::TabStrip"))
        return new QAccessibleWidget(widget, QAccessible::PageTabList);
    return nullptr;
}

} // namespace

void installTabAccessibility()
{
    // The function-local static runs the lambda only on the first call, so the factory is
    // registered once however many tab controls are built.
    static const bool installed = [] {
        QAccessible::installFactory(tabAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// --- StripTab ------------------------------------------------------------------------------------

StripTab::StripTab(TwoRowTabs* owner, int index, const QString& text, QWidget* parent)
    : QAbstractButton(parent), owner_(owner), index_(index)
{
    setText(text);
    // Hover tracking makes the tab repaint as the mouse enters and leaves, which the mouse-over
    // state in paintEvent needs.
    setAttribute(Qt::WA_Hover);
    // Tabs start out of the focus chain; setCurrentIndex gives focus to the selected tab alone.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // This handles Space and the accessible press action; mouse presses already switch tabs in
    // mousePressEvent.
    connect(this, &QAbstractButton::clicked, this, [this] { owner_->setCurrentIndex(index_); });
}

bool StripTab::isSelectedTab() const
{
    return owner_->currentIndex() == index_;
}

QSize StripTab::sizeHint() const
{
    // As QTabBar sizes a tab of this text.
    QStyleOptionTab opt;
    opt.initFrom(this);
    opt.shape = QTabBar::RoundedNorth;
    opt.text = text();
    const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, this);
    const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &opt, this);
    // The width is the caption's text advance plus the style's horizontal tab space, and the
    // height is the font height plus the vertical space; sizeFromContents then adds the style's
    // own tab margins.
    const QSize contents(fontMetrics().horizontalAdvance(text()) + hframe, fontMetrics().height() + vframe);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &opt, contents, this);
}

void StripTab::paintEvent(QPaintEvent*)
{
    const int perRow = owner_->tabsPerRow();
    const int column = index_ % perRow;
    const int row = index_ / perRow;
    const int current = owner_->currentIndex();

    QStyleOptionTab opt;
    opt.initFrom(this);
    opt.shape = QTabBar::RoundedNorth;
    opt.text = text();
    opt.row = row;
    // With 4 tabs per row, index 3 is in column 3, so it is End; index 4 is in row 1, column 0, so
    // it is Beginning; index 5 is Middle.
    opt.position = column == 0            ? QStyleOptionTab::Beginning
                   : column == perRow - 1 ? QStyleOptionTab::End
                                          : QStyleOptionTab::Middle;
    // The neighbour hints apply only within one row. With 4 per row, tabs 3 and 4 have adjacent
    // indexes but sit on different rows, so tab 4 gets no PreviousIsSelected when 3 is current.
    if (current >= 0 && current / perRow == row) {
        if (current == index_ - 1)
            opt.selectedPosition = QStyleOptionTab::PreviousIsSelected;
        else if (current == index_ + 1)
            opt.selectedPosition = QStyleOptionTab::NextIsSelected;
    }
    opt.state &= ~QStyle::State_HasFocus;
    if (isSelectedTab())
        opt.state |= QStyle::State_Selected;
    if (hasFocus())
        opt.state |= QStyle::State_HasFocus;
    if (underMouse())
        opt.state |= QStyle::State_MouseOver;
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_TabBarTab, opt);
}

void StripTab::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        // A navigation key held with any modifier other than the keypad one, such as Ctrl+Right,
        // is ignored so it passes on to the parent.
        if (event->modifiers() & ~Qt::KeypadModifier) {
            event->ignore();
            return;
        }
        owner_->moveFrom(index_, event->key());
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void StripTab::mousePressEvent(QMouseEvent* event)
{
    // Tabs change on the press, as tabs do.
    if (event->button() == Qt::LeftButton)
        owner_->setCurrentIndex(index_);
    event->accept();
}

// --- TwoRowTabs ----------------------------------------------------------------------------------

TwoRowTabs::TwoRowTabs(int tabsPerRow, QWidget* parent)
    : QWidget(parent), perRow_(tabsPerRow), strip_(new TabStrip(this)), pages_(new QStackedWidget(this))
{
    // The factory must be registered before any tab exists, so that the tabs' interfaces come from
    // it.
    installTabAccessibility();
    strip_->setObjectName(QStringLiteral("tabStrip"));
    strip_->setAccessibleName(tr("Link boxes"));
    // The grid belongs to the strip; layoutTabs gets it back through strip_->layout().
    auto* grid = new QGridLayout(strip_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(strip_);
    auto* pane = new QVBoxLayout;
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // The pages sit the frame width plus 4 pixels inside the frame that paintEvent draws.
    pane->setContentsMargins(frame + 4, frame + 4, frame + 4, frame + 4);
    pane->addWidget(pages_);
    outer->addLayout(pane, 1);

    auto shortcut = [this](QKeySequence keys, int steps) {
        auto* s = new QShortcut(keys, this);
        // The shortcuts fire while focus is anywhere inside this control, including the fields on
        // a page.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [this, steps] { step(steps); });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    // Ctrl+Shift+Tab can arrive as Backtab with Shift, so both spellings are bound.
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
}

int TwoRowTabs::addPage(QWidget* page, const QString& caption)
{
    // The new tab's index is the count before it is added, so tab indexes and page indexes stay in
    // step; the first page added becomes current because current_ starts at -1.
    const int index = count();
    auto* tab = new StripTab(this, index, caption, strip_);
    tab->setObjectName(QStringLiteral("tab%1").arg(index + 1));
    tabs_.append(tab);
    pages_->addWidget(page);
    layoutTabs();
    if (current_ < 0)
        setCurrentIndex(index);
    return index;
}

void TwoRowTabs::layoutTabs()
{
    auto* grid = static_cast<QGridLayout*>(strip_->layout());
    for (int i = 0; i < count(); ++i)
        grid->addWidget(tabs_[i], i / perRow_, i % perRow_);
    // Equal stretch gives every column the same width, so a short second row lines up under the
    // first.
    for (int c = 0; c < perRow_; ++c)
        grid->setColumnStretch(c, 1);
}

QWidget* TwoRowTabs::page(int index) const
{
    return pages_->widget(index);
}

void TwoRowTabs::setCurrentIndex(int index)
{
    // An out-of-range or unchanged index returns without the signal, so clicking the selected tab
    // emits nothing.
    if (index < 0 || index >= count() || index == current_)
        return;
    // old is null on the first selection, when current_ is -1; tab() returns null for any index
    // out of range.
    StripTab* old = tab(current_);
    // This is read before the loop below takes the old tab out of the focus chain.
    const bool hadFocus = old && old->hasFocus();
    current_ = index;
    pages_->setCurrentIndex(index);
    for (StripTab* t : std::as_const(tabs_)) {
        t->setFocusPolicy(t->index() == index ? Qt::TabFocus : Qt::NoFocus);
        t->update();
    }
    if (hadFocus)
        tabs_[index]->setFocus(Qt::TabFocusReason);

    // The accessibility events are built only while an assistive tool is listening: a state change
    // for the old and new tabs, then a selection event on the new one.
    if (QAccessible::isActive()) {
        QAccessible::State selected;
        selected.selected = true;
        if (old) {
            QAccessibleStateChangeEvent off(old, selected);
            QAccessible::updateAccessibility(&off);
        }
        QAccessibleStateChangeEvent on(tabs_[index], selected);
        QAccessible::updateAccessibility(&on);
        QAccessibleEvent selection(tabs_[index], QAccessible::Selection);
        QAccessible::updateAccessibility(&selection);
    }
    emit currentChanged(index);
}

void TwoRowTabs::step(int steps)
{
    if (count() == 0)
        return;
    // This is checked before the change, because setCurrentIndex moves focus only when the old tab
    // itself had it.
    const bool focused = strip_->isAncestorOf(QWidget::focusWidget());
    // Wrapping example with 8 tabs: current 0, steps -1 gives -1 % 8 = -1, then +8 gives 7, so the
    // last tab is selected. Current 7, steps +1 gives 8 % 8 = 0.
    setCurrentIndex(((current_ + steps) % count() + count()) % count());
    if (focused)
        tabs_[current_]->setFocus(Qt::TabFocusReason);
}

void TwoRowTabs::moveFrom(int index, int key)
{
    // Moves do not wrap. With 4 per row and 8 tabs, Up from 5 goes to 1, Down from 6 would be 10
    // and is ignored, and Left from 4 goes to 3 at the end of the row above.
    int target = index;
    switch (key) {
    case Qt::Key_Left:
        target = index - 1;
        break;
    case Qt::Key_Right:
        target = index + 1;
        break;
    case Qt::Key_Up:
        target = index - perRow_;
        break;
    case Qt::Key_Down:
        target = index + perRow_;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count() - 1;
        break;
    default:
        return;
    }
    if (target < 0 || target >= count())
        return;
    setCurrentIndex(target);
    // Focus moves with the selection, so the next arrow key comes from the new tab.
    tabs_[target]->setFocus(Qt::TabFocusReason);
}

void TwoRowTabs::paintEvent(QPaintEvent*)
{
    QStyleOptionTabWidgetFrame opt;
    opt.initFrom(this);
    opt.shape = QTabBar::RoundedNorth;
    opt.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    // The pane frame starts at the strip's bottom, raised by the style's overlap so its line meets
    // the tabs' base.
    const int top = strip_->geometry().bottom() + 1 - overlap;
    opt.rect = QRect(0, top, width(), height() - top);
    opt.tabBarSize = strip_->size();
    opt.tabBarRect = strip_->geometry();
    // The selected tab's rectangle is translated into this widget's coordinates so the style can
    // join it to the frame; with no selection the rectangle is empty.
    opt.selectedTabRect = tab(current_) ? tab(current_)->geometry().translated(strip_->pos()) : QRect();
    QStylePainter painter(this);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, opt);
}

} // namespace brindle
