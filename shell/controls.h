#pragma once

#include <QCheckBox>
#include <QRadioButton>

namespace corvane {

// Option buttons and check boxes that take a click anywhere on their row, not only on
// the small indicator and the label text.

class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace corvane
