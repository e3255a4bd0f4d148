#include "shell/progressbar.h"

namespace corvane {

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    QProgressBar::setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setAccessibleName(m_text);
}

void ProgressBar::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // A screen reader hears the text as the bar's name.
    setAccessibleName(text);
    update();
}

} // namespace corvane
