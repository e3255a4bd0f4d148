#pragma once

#include <QPalette>

namespace corvane {

/// The window's one palette, which its dialogs share: white, with dark text on it
/// whatever the desktop's theme (a dark theme's light text would not show on the white,
/// nor its dark tick boxes on their dark ground). Disabled text is greyed as the palette
/// computes it; selections keep the desktop's colours.
QPalette windowPalette();

} // namespace corvane
