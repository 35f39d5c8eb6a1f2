// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about window: the program's name and author, a paragraph on each feature, three links to
// web sites and the credits. It reads and writes no settings.

#include <QLabel>
#include <QWidget>

#include "platform.h"

class QPushButton;

namespace brindle {

// A web link drawn as one: blue and underlined. A click, or Enter or Space while it has the
// keyboard focus, activates it; assistive tools see a link.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    LinkLabel(const QString& caption, QString address, QWidget* parent = nullptr);

    const QString& address() const { return address_; }

signals:
    void activated(const QString& address);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString address_;
};

class frmHelp : public QWidget
{
    Q_OBJECT
public:
    frmHelp(Dialogs& dialogs, Services& services, QWidget* parent = nullptr);

    void Command1_Click();
    void Label11_Click();
    void Label12_Click();
    void Label13_Click();

private:
    void openSite(const QString& address);

    Dialogs& dialogs_;
    Services& services_;
    LinkLabel* Label11 = nullptr;
    LinkLabel* Label12 = nullptr;
    LinkLabel* Label13 = nullptr;
    QPushButton* Command1 = nullptr;
};

} // namespace brindle
