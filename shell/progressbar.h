#pragma once

#include "engine/base/progressdisplay.h"

#include <QProgressBar>

namespace corvane {

/// The progress bar with a text of its own. The text is shown as typed: a file name
/// holding "%p" or "%v" is not expanded the way QProgressBar's format would.
class ProgressBar : public QProgressBar, public ProgressDisplay {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    QString text() const override { return m_text; }
    void setText(const QString& text) override;
    int value() const override { return QProgressBar::value(); }
    void setValue(int value) override { QProgressBar::setValue(value); }

private:
    QString m_text = QStringLiteral("Progress Bar");
};

} // namespace corvane
