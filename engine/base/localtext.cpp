/*
 * Converts between local 8-bit text and UTF-16 without losing bytes that are not valid UTF-8, and
 * prepares such text for showing. Decoding turns each undecodable byte into one lone low
 * surrogate, and encoding turns that surrogate back into the byte. Both directions depend on real
 * surrogate pairs being recognised before a unit is taken for an escape. The display functions go
 * one way only: their results no longer hold the escapes, so they are not for writing bytes back.
 */
#include "engine/base/localtext.h"

#include <algorithm>

namespace corvane {

namespace {

// Added to a byte from 0x80 to 0xFF, this gives its escape: 0xE9 becomes U+DCE9.
constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at `i`, and its code point; 0 when invalid.
int validSequence(QByteArrayView bytes, qsizetype i, char32_t* codePoint)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // Leads C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so
    // they fall through to invalid.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char c = at(i + k);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 80 gives 0, below 0x800. Encoded surrogates must
    // fail too: ED B3 A9 would give U+DCE9, the escape of byte E9, and be written back as one byte
    // instead of three.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return length;
}

} // namespace

QString decodeLocal(QByteArrayView bytes)
{
    // Plain ASCII, as most names are, needs no look at each byte.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), bytes.size());
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out.append(QLatin1Char(char(c)));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const int length = validSequence(bytes, i, &cp);
        // Only one byte is escaped before decoding resumes, so a valid character after a bad lead
        // survives: E9 41 gives U+DCE9 and then "A".
        if (length == 0) {
            out.append(QChar(char16_t(kEscapeBase + c)));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += length;
    }
    return out;
}

QByteArray encodeLocal(QStringView text)
{
    // One UTF-16 unit never takes more than three bytes (a pair takes four for two).
    const qsizetype n = text.size();
    QByteArray out(3 * n, Qt::Uninitialized);
    char* to = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        char32_t cp = u;
        if (u < 0x80) {
            *to++ = char(u);
            continue;
        }
        // The pair test comes before the escape test because a pair's low half can lie in the
        // escape range: D83D DCF7 must give F0 9F 93 B7, not end in a raw byte F7. A surrogate
        // that is neither paired nor an escape becomes "?", which does not decode back to it.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            cp = QChar::surrogateToUcs4(u, text[i + 1].unicode());
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            *to++ = char(u - kEscapeBase);
            continue;
        } else if (QChar::isSurrogate(u)) {
            *to++ = '?';
            continue;
        }
        if (cp < 0x800) {
            *to++ = char(0xC0 | (cp >> 6));
            *to++ = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *to++ = char(0xE0 | (cp >> 12));
            *to++ = char(0x80 | ((cp >> 6) & 0x3F));
            *to++ = char(0x80 | (cp & 0x3F));
        } else {
            *to++ = char(0xF0 | (cp >> 18));
            *to++ = char(0x80 | ((cp >> 12) & 0x3F));
            *to++ = char(0x80 | ((cp >> 6) & 0x3F));
            *to++ = char(0x80 | (cp & 0x3F));
        }
    }
    // The buffer was sized for the worst case, so the unused, uninitialized tail is cut off here.
    out.truncate(to - out.constData());
    // (a long text kept by the caller does not hold twice its room)
    if (out.capacity() - out.size() > 64 * 1024)
        out.squeeze();
    return out;
}

bool isByteEscapeAt(QStringView text, qsizetype at)
{
    // Looking one unit back is enough, since a high surrogate directly before a low one always
    // forms a pair with it. `at` must be a valid index.
    return isByteEscape(text[at].unicode()) && !(at > 0 && QChar::isHighSurrogate(text[at - 1].unicode()));
}

bool holdsByteEscapes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isByteEscapeAt(text, i))
            return true;
    }
    return false;
}

bool holdsLoneSurrogates(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(u))
            return true;
    }
    return false;
}

QString displayText(const QString& text)
{
    if (!holdsLoneSurrogates(text))
        return text;
    // Each replacement is one unit for one unit, so the length and all positions stay the same;
    // U+DCE9 becomes U+00E9.
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < out.size() && QChar::isLowSurrogate(out[i + 1].unicode()))
            ++i;
        else if (isByteEscape(u))
            out[i] = QChar(char16_t(u - kEscapeBase));
        else if (QChar::isSurrogate(u))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString withinLine(const QString& text)
{
    QString out = text;
    out.replace(u'\r', QChar(0x240D));
    out.replace(u'\n', QChar(0x240A));
    return out;
}

QString escapedForTerminal(const QString& text)
{
    // Escapes are resolved first because they can turn into control characters: byte 9B, held as
    // U+DC9B, becomes U+009B here and is then caught by the C1 test below and shown as \x9b.
    const QString shown = displayText(text);
    QString out;
    out.reserve(shown.size());
    for (const QChar c : shown) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else if (u == u'\\')
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

QStringList splitLocalLines(const QByteArray& bytes)
{
    // Splitting works on the bytes before decoding, which cannot cut a character, as 0x0A never
    // occurs inside a multi-byte UTF-8 sequence. A final LF adds no empty line: "a\r\nb\n" gives
    // "a" and "b", while "\n" alone gives one empty line.
    QStringList lines;
    if (bytes.isEmpty()) {
        lines.append(QString());
        return lines;
    }
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        // At most one CR is dropped, and only next to the line's end; the first test keeps an
        // empty line from looking at the byte before it.
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.append(decodeLocal(QByteArrayView(bytes).sliced(start, stop - start)));
        start = next;
    }
    return lines;
}

} // namespace corvane
