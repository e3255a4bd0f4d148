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
/// The most decimals a number cell shows: a workbook holds number formats for each count
/// from 0 to this (kNumberFormats).
inline constexpr int kMaxNumberDecimals = 15;

/// How a number cell shows a value's text: with `decimals` decimals, and with a "+"
/// before it where the text has one; `value` is the number.
struct NumberShape {
    int decimals = 0;
    bool plus = false;
    double value = 0;
};

/// The shape of a value's text stored as a number: its text is an optional "-" or "+",
/// "0" or digits not starting with "0", then optionally "." and digits, with at most
/// kMaxNumberDigits significant digits and kMaxNumberDecimals decimals, and not a
/// negative zero. Nothing for any other text ("00123", "+-1", "-0", "1/250", "35.0 mm",
/// "1e5", "0.0000000000000001"), which stays text. The number shown in this shape gives
/// back the very text ("+0.7" is 0.7 shown as "+0.7").
std::optional<NumberShape> numberShape(QStringView text);

/// How many number formats a workbook holds: one for each count of decimals from 0 to
/// kMaxNumberDecimals, without and with a "+".
inline constexpr int kNumberFormats = 2 * (kMaxNumberDecimals + 1);

/// The place of a shape's format among the kNumberFormats, from 0.
inline int numberFormatIndex(const NumberShape& shape)
{
    return shape.decimals + (shape.plus ? kMaxNumberDecimals + 1 : 0);
}

/// The number format that shows a value in `shape`: "0;-0", "0.0;-0.0", ... and
/// "+0;-0", "+0.0;-0.0", ... Each names its negative part, so that every reader shows a
/// negative number with the "-" of its text (Gnumeric shows U+2212 under a format
/// without one); a "+" before the digits is shown as it stands.
QByteArray numberFormat(const NumberShape& shape);

/// The shape of the format at `index` (numberFormatIndex()).
NumberShape numberShapeAt(int index);

} // namespace corvane
