#pragma once

#include <QStringView>

namespace corvane {

/// The width of a text in pixels in the workbook's default font (Arial 10 at 96 dpi).
double textWidthPixels(QStringView text);

/// The column width that fits a text, in 1/256 of a character (255 characters at most).
int fittedColumnWidth(double pixels);

} // namespace corvane
