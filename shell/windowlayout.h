#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>

class QLabel;
class QScreen;
class QWidget;

namespace corvane {

// The window's layout as designed, in twips, and what makes it fit: the growth with
// the font setting within the screen, and captions' fonts that shrink to show whole.

/// The window as designed, in twips, and what a window manager's title bar and frame
/// take around it at the design's 96 dpi (more at larger font settings).
inline constexpr int kWindowWidthTwips = 8040;
inline constexpr int kWindowHeightTwips = 9990;
inline constexpr int kFrameWidthPixels = 8;
inline constexpr int kFrameHeightPixels = 40;

/// What a window manager's title bar and frame take around the window, with the font
/// setting's growth.
QSize frameAllowance(const QScreen& screen);

/// Twips in pixels: 1440 twips make an inch, 15 a pixel at the design's 96 dpi. Larger
/// font settings (a higher logical dpi) grow the layout with the fonts, so that every
/// caption keeps its room, but the window never reaches past the screen's available
/// area with its title bar and frame: there the layout is drawn smaller and the
/// captions' fonts shrink to fit it. (A laptop's 1366 x 768 at 120 dpi, scaled by 1.25,
/// is 1093 x 614 to the window: the design's 666 would put the Start button below the
/// edge.)
int pixels(int twips);

/// A place kept as designed, in twips, in pixels.
QRect twips(int left, int top, int width, int height);

/// Arial, bold, at that size.
QFont arialBold(double points);

/// Makes a word-wrapped label's font just small enough for its whole text to show in
/// the label's box, from the font it has down to 6 points as the design draws them.
void fitTextInBox(QLabel* label);

/// Makes a caption's font just small enough for the caption to show whole, from the
/// font it has down to 6 points as the design draws them: larger font settings than
/// the design's 96 dpi would cut it in the window's fixed places.
void fitCaption(QWidget* control);

/// Fills the widget's ground with the colour.
void setBackground(QWidget* widget, const QColor& colour);

/// A new control of that object name in that place.
template <typename T>
T* make(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

} // namespace corvane
