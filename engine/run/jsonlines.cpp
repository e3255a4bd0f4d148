/*
 * Assembles JSON Lines text by hand, which fixes the order of the keys, and decodes the base64
 * values that go with it. Strings are written in display form; where holdsLoneSurrogates() flags
 * one, the bytes from encodeLocal() are added in base64, and textFromBase64() turns such bytes
 * back with decodeLocal().
 */
#include "engine/run/jsonlines.h"

#include "engine/base/localtext.h"

namespace corvane {

namespace {

// A JSON string of valid Unicode text: quotes, backslashes and control characters
// escaped, everything else as it is (the line is UTF-8).
QString jsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u < 0x20) {
            // JSON forbids raw characters below U+0020 in a string. A tab, value 9, is written as
            // a backslash, u and 0009.
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + u'"';
}

// The exact bytes of text that is not all UTF-8, as a JSON string.
QString base64String(const QString& text)
{
    // The base64 alphabet holds no quote or backslash, so nothing needs escaping here.
    return u'"' + QString::fromLatin1(encodeLocal(text).toBase64()) + u'"';
}

} // namespace

QString reportLine(const QString& name, const QString& value)
{
    // "ISO" gets 29 spaces; a name longer than 32 characters is not cut.
    return name.leftJustified(32) + QStringLiteral(": ") + value;
}

QString jsonLine(const QString& file, bool read, const QString& reason, const QList<KeptLine>& fields, const FileFacts& facts)
{
    QString line = QStringLiteral("{\"file\": ") + jsonString(displayText(file));
    if (holdsLoneSurrogates(file))
        line += QStringLiteral(", \"file_base64\": ") + base64String(file);
    if (!read) {
        line += QStringLiteral(", \"read\": false, \"reason\": ") + jsonString(displayText(reason));
        if (holdsLoneSurrogates(reason))
            line += QStringLiteral(", \"reason_base64\": ") + base64String(reason);
        return line + u'}';
    }
    line += QStringLiteral(", \"read\": true");
    // Tests whether a size is known, not its value: an empty file still gets "size": 0.
    if (facts.size)
        line += QStringLiteral(", \"size\": %1").arg(*facts.size);
    if (!facts.modified.isEmpty())
        line += QStringLiteral(", \"modified\": ") + jsonString(facts.modified);
    if (!facts.error.isEmpty()) {
        line += QStringLiteral(", \"error\": ") + jsonString(displayText(facts.error));
        if (holdsLoneSurrogates(facts.error))
            line += QStringLiteral(", \"error_base64\": ") + base64String(facts.error);
    }
    line += QStringLiteral(", \"fields\": [");
    for (qsizetype k = 0; k < fields.size(); ++k) {
        if (k > 0)
            line += QStringLiteral(", ");
        const KeptLine& field = fields[k];
        const QString name = trimSpaces(field.name);
        line += u'[' + jsonString(displayText(name)) + QStringLiteral(", ") + jsonString(displayText(field.value));
        // The whole line contains both name and value, so this one test covers them. Otherwise
        // "ISO" padded to 32 with ": 100" is rebuilt by reportLine() and needs two elements, while
        // "ISO: 100" differs and is carried too. So is a line without ": ", which sets it apart
        // from a field with an empty value.
        if (holdsLoneSurrogates(field.line))
            line += QStringLiteral(", ") + jsonString(displayText(field.line)) + QStringLiteral(", ") + base64String(field.line);
        else if (field.line != reportLine(name, field.value))
            line += QStringLiteral(", ") + jsonString(field.line);
        line += u']';
    }
    return line + QStringLiteral("]}");
}

QString digestLine(const QByteArray& sha256Hex)
{
    return QStringLiteral("{\"sha256\": \"%1\"}").arg(QString::fromLatin1(sha256Hex));
}

bool textFromBase64(const QJsonValue& value, QString* text)
{
    // Undefined means the key is absent, which is fine; a JSON null is present but no string, so
    // it fails below.
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    // Without the abort option invalid characters would be skipped and damaged input accepted. On
    // failure the text is left untouched.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *text = decodeLocal(*decoded);
    return true;
}

} // namespace corvane
