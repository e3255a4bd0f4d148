#pragma once

#include "engine/run/linewriter.h"

#include <QJsonValue>
#include <QList>

namespace corvane {

/// JSON Lines: one line per input, written as each file is done (jsonLine()). Given a
/// first line (a share's own), the one output for all inputs begins with it and, when
/// every file is done, ends with a digest line (digestLine()) over every byte before it,
/// so that a share damaged after it was written is known.
class JsonLinesWriter : public LineWriter {
public:
    explicit JsonLinesWriter(const QString& firstLine)
        : LineWriter(!firstLine.isEmpty())
        , m_firstLine(firstLine)
    {
    }
    void beginFile() override { m_fields.clear(); }
    void writeHeading(const QString&) override { } // the file is named in its own line
    void keepLine(const KeptLine& kept) override { m_fields.append(kept); }
    void endFile(const FinishedFile& file) override;
    void finish() override;

private:
    QString m_firstLine;
    QList<KeptLine> m_fields;
};

/// One input file as a line of JSON: {"file": PATH, "read": true, "fields": [[NAME,
/// VALUE], ...]} or {"file": PATH, "read": false, "reason": WHY}. Every line is valid
/// UTF-8 JSON. A field whose report line is not the one reportLine() makes of its name
/// and value carries that line as a third element: [NAME, VALUE, LINE].
/// Text that is not all UTF-8 shows each such byte as its Latin-1 letter, and its exact
/// bytes come beside it in base64: "file_base64" after "file", "reason_base64" after
/// "reason", and for a field, its whole report line as a third element and that line's
/// bytes as a fourth: [NAME, VALUE, LINE, LINE_BASE64].
QString jsonLine(const QString& file, bool read, const QString& reason, const QList<KeptLine>& fields);

/// The reading side of the base64 beside a string (jsonLine()): `text` becomes the
/// exact bytes `value` carries, as the run holds them. False when the value is not
/// base64; an absent value leaves the text as it is.
bool textFromBase64(const QJsonValue& value, QString* text);

/// The last line of a share: {"sha256": HEX}, the SHA-256 of every byte before it.
QString digestLine(const QByteArray& sha256Hex);

/// A report line as ExifTool writes it: the name padded with spaces to 32 characters,
/// ": " and the value.
QString reportLine(const QString& name, const QString& value);

} // namespace corvane
