#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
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

/// True when the UTF-16 unit is the escape of an undecodable byte.
constexpr bool isByteEscape(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

/// True when the text holds an escaped byte.
bool holdsByteEscapes(QStringView text);

/// The text for a place that shows it rather than storing bytes (a workbook cell):
/// escaped bytes read as the Latin-1 letters they most likely are.
QString displayText(const QString& text);

} // namespace corvane
