#pragma once

#include "engine/run/linewriter.h"

namespace corvane {

/// The text output: for each input a "File: PATH" heading (in the one output for all),
/// the report lines kept, and a line of dashes between inputs; CR LF line ends, the
/// bytes of names and values as they are. A CR or LF within a name or a line shows as
/// ".", as ExifTool shows a control character, so every line is one line of the report
/// and each input has one heading, whatever a value holds.
class TextWriter : public LineWriter {
public:
    void beginFile() override { m_part.clear(); }
    void writeHeading(const QString& input) override;
    void keepLine(const KeptLine& kept) override;
    void endFile(const FinishedFile& file) override;

private:
    QString m_part;
};

/// `text` as one line of the text output: each CR and LF shown as ".".
QString asOneLine(const QString& text);

} // namespace corvane
