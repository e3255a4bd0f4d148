#include "engine/workbook/celltext.h"

#include <QChar>

namespace corvane {

QString clippedCellText(const QString& text)
{
    if (text.size() <= kMaxCellText)
        return text;
    qsizetype n = kMaxCellText;
    if (text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

std::optional<int> numberDecimals(QStringView text)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (negative)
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
    if (significant > kMaxNumberDigits || decimals > kMaxNumberDecimals || (negative && !started))
        return std::nullopt;
    // The format's text of the number read back is the text itself.
    if (QString::number(text.toDouble(), 'f', decimals) != text)
        return std::nullopt;
    return decimals;
}

QByteArray numberFormat(int decimals)
{
    const QByteArray shown = decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
    return shown + ";-" + shown;
}

} // namespace corvane
