#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace corvane {

// Every text file Corvane reads or writes is 8-bit text in the local encoding, which is
// UTF-8 here. Tool reports can hold bytes that are not valid UTF-8 (raw Latin-1 tag
// text); they are kept, not replaced: each such byte decodes to a lone surrogate
// U+DC80..U+DCFF and encodes back to the same byte, so a report line written out
// again is byte for byte what the tool printed.

/// Decodes local 8-bit text, keeping undecodable bytes as escapes.
QString decodeLocal(QByteArrayView bytes);

/// Encodes text to the local 8-bit form, restoring escaped bytes.
QByteArray encodeLocal(QStringView text);

/// True when the UTF-16 unit, standing alone (not the low half of a surrogate pair), is
/// the escape of an undecodable byte. A pair whose low half lies in the same range
/// (U+1F4F7 CAMERA is D83D DCF7) is a character like any other: use isByteEscapeAt()
/// on text.
constexpr bool isByteEscape(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

/// True when the unit at `at` is the escape of an undecodable byte: in the range, and
/// not the low half of a surrogate pair.
bool isByteEscapeAt(QStringView text, qsizetype at);

/// True when the text holds an escaped byte.
bool holdsByteEscapes(QStringView text);

/// True when the text holds a surrogate that is not part of a pair: an escaped byte, or
/// a lone surrogate that text from elsewhere (JSON) can carry. Such text is not Unicode.
bool holdsLoneSurrogates(QStringView text);

/// The text for a place that shows it rather than storing bytes (a workbook cell, a
/// JSON string, the window's list): escaped bytes read as the Latin-1 letters they most
/// likely are, any other lone surrogate as U+FFFD; always valid Unicode.
QString displayText(const QString& text);

/// A name or a reason as a message's line shows it: each CR as U+240D and each LF as
/// U+240A (their pictures), so that a name never starts a line of its own. A message's
/// own line breaks are the only ones left in it.
QString withinLine(const QString& text);

/// The text for a terminal line: displayText() with every control character (C0, DEL,
/// C1) shown as a \xHH escape and a backslash doubled, so that no name can move the
/// cursor, change colours or end the line.
QString escapedForTerminal(const QString& text);

/// The lines of local 8-bit text, without their CR LF or LF ends; empty text gives one
/// empty line.
QStringList splitLocalLines(const QByteArray& bytes);

} // namespace corvane
