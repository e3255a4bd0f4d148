#pragma once

#include <QString>

namespace corvane {

/// Rounds to the nearest integer, a half to the even neighbour.
double roundHalfEven(double value);

/// A stored truth value: "True" or "False" in any letter case, or a number (non-zero
/// is true). Throws Failure ("Type mismatch") for anything else.
bool toTruthValue(const QString& text);

/// The number formed by the text's leading digits, after leading blanks, with an
/// optional sign and decimal point; 0 when there are none.
double numericValue(const QString& text);

/// The text as a number rounded to a 16-bit integer. Throws Failure ("Type mismatch"
/// for a text that is no number, "Overflow" out of range).
qint16 toInt16(const QString& text);

} // namespace corvane
