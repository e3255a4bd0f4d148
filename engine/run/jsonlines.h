#pragma once

#include "engine/exiftool/filereport.h"
#include "engine/run/fieldfilter.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

// The JSON Lines form, both ways: the lines a run and a share write, and what the
// merge reads back from them.

namespace corvane {

/// One input file as a line of JSON: {"file": PATH, "read": true, "size": BYTES,
/// "modified": TIME, "error": ERROR, "fields": [[NAME, VALUE], ...]}, with the size, time
/// and error where they are known (FileFacts), or {"file": PATH, "read": false,
/// "reason": WHY}. Every line is valid UTF-8 JSON. A field whose report line is not the
/// one reportLine() makes of its name and value carries that line as a third element:
/// [NAME, VALUE, LINE].
/// Text that is not all UTF-8 shows each such byte as its Latin-1 letter, and its exact
/// bytes come beside it in base64: "file_base64" after "file", "reason_base64" after
/// "reason", "error_base64" after "error", and for a field, its whole report line as a
/// third element and that line's bytes as a fourth: [NAME, VALUE, LINE, LINE_BASE64].
QString jsonLine(const QString& file, bool read, const QString& reason, const QList<KeptLine>& fields,
    const FileFacts& facts = {});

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
