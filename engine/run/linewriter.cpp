#include "engine/run/linewriter.h"

#include "engine/base/errors.h"

namespace corvane {

void LineWriter::put(const QString& part, const FinishedFile& file, const QString& start)
{
    if (file.oneForAll) {
        try {
            if (!m_output.isOpen()) {
                ensureFolderOf(m_pathForAll);
                m_output.create(m_pathForAll);
                if (!start.isEmpty())
                    m_output.append(start);
            }
            m_output.append(part);
        } catch (const Failure&) {
            m_broken = true;
            throw;
        }
    } else if (!file.ownOutput.isEmpty()) {
        ensureFolderOf(file.ownOutput);
        writeTextFile(part, file.ownOutput);
    }
}

} // namespace corvane
