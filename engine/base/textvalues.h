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

/// The text with its ASCII letters in lower case and every other character as it is: how
/// SQL compares names, and how Perl's lc compares bytes.
QString asciiLowerCase(QString text);

/// One of ExifTool's dates in ISO 8601, as SQLite's date functions and most readers
/// take it: "2024:05:01 14:03:22.50+02:00" is "2024-05-01T14:03:22.50+02:00", a date
/// alone ("2024:05:01") is "2024-05-01", a time without seconds or zone keeps that form.
/// Empty for any other text, and for a date or time that is not one ("0000:00:00
/// 00:00:00", month 13).
QString isoDateTime(QStringView text);

} // namespace corvane
