/*
 * Gathers a file's kept lines and turns them into one JSON line when that file ends.
 */
#include "engine/run/jsonlineswriter.h"

#include "engine/base/localtext.h"
#include "engine/run/jsonlines.h"

namespace corvane {

void JsonLinesWriter::finish()
{
    // Comes before LineWriter::finish(), which closes the output this line is appended to.
    if (!m_firstLine.isEmpty() && outputForAllIsOpen())
        append(encodeLocal(digestLine(digestSoFar()) + u'\n'));
    LineWriter::finish();
}

void JsonLinesWriter::endFile(const FinishedFile& file)
{
    put(jsonLine(file.input, file.read, file.reason, m_fields, file.facts) + u'\n', file,
        m_firstLine.isEmpty() ? QString() : m_firstLine + u'\n');
}

} // namespace corvane
