/*
 * Derives a whole palette from white, then overlays the application palette's selection colours.
 */
#include "shell/palette.h"

#include <QApplication>

namespace corvane {

QPalette windowPalette()
{
    QPalette palette(Qt::white, Qt::white);
    const QPalette desktop = QApplication::palette();
    // Disabled is left out, so its selection colours stay those computed from white.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Highlight, desktop.color(group, QPalette::Highlight));
        palette.setColor(group, QPalette::HighlightedText, desktop.color(group, QPalette::HighlightedText));
    }
    return palette;
}

} // namespace corvane
