/*
 * Works out what a cell stores for a text: the text cut to the cell's limit, or a number whose
 * format prints that text again. numberShape() parses and checks the round trip, numberFormat()
 * writes the format for its result, and numberShapeAt() goes from a format's index back to its
 * shape.
 */
#include "engine/workbook/celltext.h"

#include <QChar>

namespace corvane {

QString clippedCellText(const QString& text)
{
    if (text.size() <= kMaxCellText)
        return text;
    qsizetype n = kMaxCellText;
    // The low half of such a pair lies beyond the cut, so the whole pair goes and 32766 units
    // remain.
    if (text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

std::optional<NumberShape> numberShape(QStringView text)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    const bool plus = !text.isEmpty() && text[0] == u'+';
    if (negative || plus)
        ++i;
    const auto digit = [&](qsizetype at) { return at < text.size() && text[at] >= u'0' && text[at] <= u'9'; };
    const qsizetype integerStart = i;
    while (digit(i))
        ++i;
    const qsizetype integerDigits = i - integerStart;
    if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == u'0'))
        return std::nullopt;
    int decimals = 0;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (digit(i)) {
            ++i;
            ++decimals;
        }
        if (decimals == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    // Significant digits: from the first digit that is not 0 to the last digit shown.
    int significant = 0;
    bool started = false;
    for (qsizetype k = integerStart; k < text.size(); ++k) {
        if (text[k] == u'.')
            continue;
        started = started || text[k] != u'0';
        if (started)
            ++significant;
    }
    // "0.050" counts 2 significant digits and 3 decimals. "0.00" never sets started and passes
    // with none, while "-0.00" is refused.
    if (significant > kMaxNumberDigits || decimals > kMaxNumberDecimals || (negative && !started))
        return std::nullopt;
    // The format's text of the number read back is the text itself.
    const QStringView digits = plus ? text.mid(1) : text;
    // QString::number() writes no "+", so the sign is left out of the comparison.
    const double value = digits.toDouble();
    if (QString::number(value, 'f', decimals) != digits)
        return std::nullopt;
    return NumberShape { decimals, plus, value };
}

QByteArray numberFormat(const NumberShape& shape)
{
    const QByteArray shown = shape.decimals > 0 ? "0." + QByteArray(shape.decimals, '0') : QByteArray("0");
    return (shape.plus ? "+" : "") + shown + ";-" + shown;
}

NumberShape numberShapeAt(int index)
{
    // Index 17 gives 17 % 16 = 1 decimal with a "+", as 17 is above 15.
    return NumberShape { index % (kMaxNumberDecimals + 1), index > kMaxNumberDecimals, 0 };
}

} // namespace corvane
