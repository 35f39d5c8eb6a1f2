// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A link box: a drop-down combo box with an editable text field, whose `picked` signal fires
// when the user picks an entry from its list or moves the selection with the keyboard, and
// never because of what is typed into the text field or the mouse wheel passing over it.

#include <QComboBox>

namespace brindle {

class LinkBox : public QComboBox
{
    Q_OBJECT
public:
    explicit LinkBox(QWidget* parent = nullptr);

    // Shows `text` in the box's field from its beginning, with no entry selected.
    void setName(const QString& text);
    void showPopup() override;
    // The name assistive tools give the box, its text field and its list, so that each part
    // says which box it is.
    void setSpokenName(const QString& name);

signals:
    void picked(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool editing_ = false; // the text field is being confirmed: a match is not a pick
};

} // namespace brindle
