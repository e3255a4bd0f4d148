#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvane {

// What a cell holds: its text, cut to what a cell takes, and when that text is a plain
// number, the number and the format that shows it as the very text.

/// The most characters a cell holds; longer text is cut there.
inline constexpr int kMaxCellText = 32767;

/// A cell's text as stored: cut at kMaxCellText characters, never inside a pair of
/// surrogates.
QString clippedCellText(const QString& text);

/// The most significant digits a number cell keeps: what a double holds exactly.
inline constexpr int kMaxNumberDigits = 15;
/// The most decimals a number cell shows: a workbook holds one number format for each
/// count from 0 to this.
inline constexpr int kMaxNumberDecimals = 15;

/// How many decimals a value's text shows when it is stored as a number: its text is an
/// optional "-", "0" or digits not starting with "0", then optionally "." and digits,
/// with at most kMaxNumberDigits significant digits and kMaxNumberDecimals decimals, and
/// not a negative zero. Nothing for any other text ("00123", "+0.7", "-0", "1/250",
/// "35.0 mm", "1e5", "0.0000000000000001"), which stays text. A number shown with this
/// many decimals gives back the very text.
std::optional<int> numberDecimals(QStringView text);

/// The number format that shows a value with `decimals` decimals: "0;-0", "0.0;-0.0",
/// "0.00;-0.00", ... Each names its negative part, so that every reader shows a negative
/// number with the "-" of its text (Gnumeric shows U+2212 under a format without one).
QByteArray numberFormat(int decimals);

} // namespace corvane
