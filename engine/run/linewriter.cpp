/*
 * Sends each part either to an output created and closed within one put() call, or to a shared one
 * that stays open between calls.
 */
#include "engine/run/linewriter.h"

#include "engine/base/outputfile.h"
#include "engine/base/failure.h"
#include "engine/base/localtext.h"

namespace corvane {

void LineWriter::put(const QString& part, const FinishedFile& file, const QString& start)
{
    if (file.oneForAll) {
        try {
            if (!m_output.isOpen()) {
                ensureFolderOf(m_pathForAll);
                m_output.create(m_pathForAll);
                m_digest.reset();
                // The start text goes through append(), so the digest covers it as well.
                append(encodeLocal(start));
            }
            append(encodeLocal(part));
        } catch (const Failure&) {
            // Only a failure of the shared output sets this; one in a file's own output leaves it
            // false.
            m_broken = true;
            throw;
        }
    } else if (!file.ownOutput.isEmpty()) {
        ensureFolderOf(file.ownOutput);
        OutputFile own;
        own.create(file.ownOutput);
        own.append(part);
        noteSavedAs(file.ownOutput, own.closeUnderFreeName());
    }
}

void LineWriter::putOutputForAllInPlace()
{
    if (m_output.isOpen())
        noteSavedAs(m_pathForAll, m_output.closeUnderFreeName());
}

void LineWriter::append(const QByteArray& bytes)
{
    m_output.appendBytes(bytes);
    if (m_keepDigest)
        m_digest.addData(bytes);
}

} // namespace corvane
