#pragma once

#include "engine/run/linewriter.h"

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

} // namespace corvane
