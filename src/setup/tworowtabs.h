// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A tab control whose tabs lie in rows of a fixed number (Qt's tab bar has only one row). It looks
// and behaves like tabs: a click or Space selects, the arrow keys, Home and End move between tabs
// and rows, Ctrl+Tab and Ctrl+Shift+Tab (or Ctrl+PageDown/PageUp) switch pages from anywhere in
// the control, and assistive tools see a page tab list whose selected tab changes.

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QStackedWidget;

namespace brindle {

class TwoRowTabs;

// One tab of the strip. Only the selected tab takes keyboard focus, so Tab enters the strip once.
class StripTab : public QAbstractButton
{
    Q_OBJECT
public:
    StripTab(TwoRowTabs* owner, int index, const QString& text, QWidget* parent);

    int index() const { return index_; }
    bool isSelectedTab() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TwoRowTabs* owner_;
    int index_;
};

// The row of tabs, for assistive tools a page tab list.
class TabStrip : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class TwoRowTabs : public QWidget
{
    Q_OBJECT
public:
    explicit TwoRowTabs(int tabsPerRow, QWidget* parent = nullptr);

    // Adds a page with its tab; returns the page's index.
    int addPage(QWidget* page, const QString& caption);
    int count() const { return static_cast<int>(tabs_.size()); }
    int tabsPerRow() const { return perRow_; }
    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    QWidget* page(int index) const;
    StripTab* tab(int index) const { return tabs_.value(index); }
    // Moves the selection by `steps` tabs, wrapping around, and gives the new tab focus when
    // the old one had it.
    void step(int steps);
    // Arrow keys and Home/End on a tab.
    void moveFrom(int index, int key);

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutTabs();

    int perRow_;
    int current_ = -1;
    TabStrip* strip_;
    QStackedWidget* pages_;
    QList<StripTab*> tabs_;
};

// Makes the tabs known to assistive tools; called once before the first tab is shown.
void installTabAccessibility();

} // namespace brindle
