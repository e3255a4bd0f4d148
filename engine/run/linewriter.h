#pragma once

#include "engine/base/outputfile.h"
#include "engine/run/outputwriter.h"

#include <QCryptographicHash>

namespace corvane {

/// What the writers of line-based text (the text output, JSON Lines) share: each file's
/// part goes to its own output at once, or is appended to the one output for all
/// inputs, which is created at the first part and put in place when finished.
class LineWriter : public OutputWriter {
public:
    void finish() override { putOutputForAllInPlace(); }
    void endAborted() override { putOutputForAllInPlace(); }
    void discard() override { m_output.discard(); }
    bool broken() const override { return m_broken; }

protected:
    /// `digest`: the SHA-256 of the output for all inputs is kept as it is written
    /// (digestSoFar()).
    explicit LineWriter(bool digest = false)
        : m_keepDigest(digest)
    {
    }
    /// Writes a file's part: its own output, or the next part of the one for all
    /// (`start` goes first when that one is created).
    void put(const QString& part, const FinishedFile& file, const QString& start = {});
    /// Appends to the one output for all inputs. Throws Failure.
    void append(const QByteArray& bytes);
    bool outputForAllIsOpen() const { return m_output.isOpen(); }
    /// The SHA-256 of every byte the output for all inputs holds so far.
    QByteArray digestSoFar() const { return m_digest.result().toHex(); }

private:
    void putOutputForAllInPlace();

    OutputFile m_output; // the one output for all inputs, written through one handle
    QCryptographicHash m_digest { QCryptographicHash::Sha256 };
    bool m_keepDigest = false;
    bool m_broken = false;
};

} // namespace corvane
