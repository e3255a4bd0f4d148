/*
 * Turns stored text into truth values, numbers and ISO dates. toTruthValue and toInt16 share one
 * strict parser and throw Failure for text it rejects. numericValue instead reads as far as the
 * text makes sense and falls back to 0, while isoDateTime answers unfit text with an empty string.
 */
#include "engine/base/textvalues.h"

#include "engine/base/failure.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace corvane {

double roundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5)
        return floor + 1;
    if (diff < 0.5)
        return floor;
    // Exactly a half: the even one of the two neighbours wins, so 2.5 gives 2 and 3.5 gives 4. For
    // -2.5 the floor is -3, which is odd, so the result is -2.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

namespace {

bool parseNumber(const QString& text, double* value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    *value = trimmed.toDouble(&ok);
    return ok && std::isfinite(*value);
}

} // namespace

bool toTruthValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    double value = 0;
    if (!parseNumber(text, &value))
        throw Failure(QStringLiteral("Type mismatch"));
    return value != 0;
}

double numericValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    bool point = false;
    while (i < text.size()) {
        // isDigit is true for the digits of other scripts as well, so the code unit is limited to
        // ASCII.
        if (text[i].isDigit() && text[i].unicode() < 0x80) {
            digits = true;
        } else if (text[i] == u'.' && !point) {
            point = true;
        } else {
            break;
        }
        ++i;
    }
    // A lone sign or point, as in "-" or ".", ends here.
    if (!digits)
        return 0;
    // A second point ends the number: "12.5.3" gives 12.5.
    return text.mid(start, i - start).toDouble();
}

qint16 toInt16(const QString& text)
{
    double value = 0;
    if (!parseNumber(text, &value))
        throw Failure(QStringLiteral("Type mismatch"));
    const double rounded = roundHalfEven(value);
    // The range is tested after rounding and before the cast, which would be undefined for a value
    // outside it: 32767.4 passes as 32767, while 32767.5 becomes 32768 and overflows.
    if (rounded < -32768 || rounded > 32767)
        throw Failure(QStringLiteral("Overflow"));
    return static_cast<qint16>(rounded);
}

QString asciiLowerCase(QString text)
{
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

QString isoDateTime(QStringView text)
{
    // YYYY:MM:DD, then optionally " HH:MM", ":SS", ".fraction", and "Z" or "+HH:MM".
    static const QRegularExpression form(QStringLiteral(
        "^([0-9]{4}):([0-9][0-9]):([0-9][0-9])(?: ([0-9][0-9]):([0-9][0-9])(?::([0-9][0-9])(\\.[0-9]+)?)?(Z|[+-]([0-9][0-9]):([0-9][0-9]))?)?$"));
    // Turns most other text away before the pattern runs.
    if (text.size() < 10 || text[4] != u':' || text[7] != u':')
        return {};
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    const auto number = [&](int part) { return match.capturedView(part).toInt(); };
    // The pattern checks digits only; QDate refuses month 13 or year 0.
    if (!QDate(number(1), number(2), number(3)).isValid())
        return {};
    const bool timed = match.hasCaptured(4);
    if (timed && !QTime(number(4), number(5), match.hasCaptured(6) ? number(6) : 0).isValid())
        return {};
    // Group 9 is captured only for a numeric offset, not for "Z" or a missing zone.
    if (match.hasCaptured(9) && (number(9) > 23 || number(10) > 59))
        return {};
    QString iso = text.toString();
    // Only the two date colons change; those of the time and the zone stay.
    iso[4] = u'-';
    iso[7] = u'-';
    if (timed)
        iso[10] = u'T';
    return iso;
}

} // namespace corvane
