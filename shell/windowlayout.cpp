#include "shell/windowlayout.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace corvane {

// What a window manager's title bar and frame take around the window, with the font
// setting's growth.
namespace {

// How much larger than the design's 96 dpi the font setting makes the fonts (never less).
double fontGrowth(const QScreen& screen)
{
    return std::max(1.0, screen.logicalDotsPerInchY() / 96.0);
}

} // namespace

QSize frameAllowance(const QScreen& screen)
{
    const double growth = fontGrowth(screen);
    return QSize(qRound(kFrameWidthPixels * growth), qRound(kFrameHeightPixels * growth));
}

namespace {

// Twips in pixels: 1440 twips make an inch, 15 a pixel at the design's 96 dpi. Larger
// font settings (a higher logical dpi) grow the layout with the fonts, so that every
// caption keeps its room, but the window never reaches past the screen's available
// area with its title bar and frame: there the layout is drawn smaller and the
// captions' fonts shrink to fit it. (A laptop's 1366 x 768 at 120 dpi, scaled by 1.25,
// is 1093 x 614 to the window: the design's 666 would put the Start button below the
// edge.) This is how much larger than the design the layout is drawn.
double layoutGrowth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    const QSize room = screen->availableGeometry().size() - frameAllowance(*screen);
    const double fits = std::min(room.width() * 15.0 / kWindowWidthTwips, room.height() * 15.0 / kWindowHeightTwips);
    // (half the design's size at the least, on a screen too small for anything else)
    return std::clamp(fits, 0.5, fontGrowth(*screen));
}

double twipsPerPixel()
{
    return 15.0 / layoutGrowth();
}

// The smallest font a caption shrinks to: 6 points as the design draws them beside its
// controls. Where the screen's room draws the layout smaller than the font setting grows
// the fonts, the floor shrinks with the layout, or captions would be cut: on a 1366 x 768
// laptop at 144 dpi the window is drawn at two thirds of the fonts' growth, and the check
// box's and option buttons' indicators grow with the screen's scale all the same.
double leastCaptionPoints()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double growth = screen ? fontGrowth(*screen) : 1.0;
    return 6.0 * std::min(1.0, layoutGrowth() / growth);
}

} // namespace

int pixels(int twips)
{
    return qRound(twips / twipsPerPixel());
}

// Positions are kept as designed, in twips.
QRect twips(int left, int top, int width, int height)
{
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

QFont arialBold(double points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// Makes a word-wrapped label's font just small enough for its whole text to show in
// the label's box, from the font it has down to 6 points as the design draws them.
void fitTextInBox(QLabel* label)
{
    QFont font = label->font();
    const double least = leastCaptionPoints();
    for (qreal size = font.pointSizeF(); size >= least; size -= 0.25) {
        font.setPointSizeF(size);
        label->setFont(font);
        if (label->heightForWidth(label->width()) <= label->height())
            return;
    }
}

namespace {

// True when a one-line caption shows whole in its control: a frame's title with the
// room its indents take, a button's, option's or check box's text with its margins and
// indicator.
bool captionFits(const QWidget* control)
{
    const QFontMetrics metrics = control->fontMetrics();
    if (metrics.height() > control->height())
        return false;
    if (const auto* frame = qobject_cast<const QGroupBox*>(control))
        return metrics.horizontalAdvance(frame->title()) + 16 <= control->width();
    // (a push button's size hint asks for a minimum width its caption may not need)
    if (const auto* button = qobject_cast<const QPushButton*>(control))
        return metrics.horizontalAdvance(button->text()) + 8 <= control->width();
    return control->sizeHint().width() <= control->width();
}

} // namespace

// Makes a caption's font just small enough for the caption to show whole, from the
// font it has down to 6 points as the design draws them: larger font settings than the
// design's 96 dpi would cut it in the window's fixed places.
void fitCaption(QWidget* control)
{
    QFont font = control->font();
    const double least = leastCaptionPoints();
    for (qreal size = font.pointSizeF(); size > least && !captionFits(control);) {
        size -= 0.25;
        font.setPointSizeF(size);
        control->setFont(font);
    }
}

void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace corvane
