#pragma once

#include "engine/base/localtext.h"
#include "engine/base/paths.h"
#include "engine/exiftool/filereport.h"
#include "engine/run/fieldfilter.h"
#include "engine/run/outputforms.h"
#include "engine/workbook/spreadsheetapplication.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace corvane {

/// One input file as the run hands it to a writer when the file is done.
struct FinishedFile {
    QString input;           ///< its path as listed
    bool read = false;       ///< ExifTool's report was read
    QString reason;          ///< why it was not read (empty when it was)
    FileFacts facts;         ///< of a file read: its size, time and ExifTool's Error
    bool oneForAll = false;  ///< it goes into the one output for all inputs
    QString ownOutput;       ///< else the path of its own output (empty: none)
    bool last = false;       ///< the last entry of the list
};

/// Writes one output form. The run calls, in this order: open(), setOutputForAll() when
/// all inputs go to one file, chooseLayout(); then for each input beginFile(),
/// startOwnOutput() when it gets its own file, writeHeading() when it goes to the one
/// for all, keepLine() for each line the filter keeps, and endFile(); then finish() and
/// release(), or endAborted() when the run is ended from outside, or discard() after a
/// failure. Each call may throw Failure.
///
/// Text reaches a writer as the run holds it: a byte that is not UTF-8 is an escape
/// (localtext.h). Each writer writes it in its own form's way, so that no reader of the
/// form is handed text it cannot hold.
class OutputWriter {
public:
    virtual ~OutputWriter() = default;

    virtual void open() { }
    virtual void setOutputForAll(const QString& path) { m_pathForAll = path; }
    virtual void chooseLayout(bool oneForAll, bool filtered)
    {
        Q_UNUSED(oneForAll);
        Q_UNUSED(filtered);
    }

    virtual void beginFile() = 0;
    virtual void startOwnOutput() { }
    virtual void writeHeading(const QString& input) = 0;
    virtual void keepLine(const KeptLine& kept) = 0;
    virtual void endFile(const FinishedFile& file) = 0;

    /// Before finish(), after a filtered run: each filter entry and in how many files it
    /// was found, for a form that keeps the run's summary.
    virtual void noteFilter(const QStringList& entries, const QList<int>& filesFound)
    {
        Q_UNUSED(entries);
        Q_UNUSED(filesFound);
    }
    /// Puts the output for all inputs in place, when there is one.
    virtual void finish() = 0;
    /// Lets go of what the writer still holds once the outputs are in place.
    virtual void release() { }
    /// Ended from outside: what the files done wrote is kept where the form allows it.
    virtual void endAborted() = 0;
    /// Removes what the output for all inputs holds so far; earlier outputs stay.
    virtual void discard() = 0;

    /// True when a write to the output for all inputs failed: it has a gap, and the run
    /// ends rather than go on.
    virtual bool broken() const { return false; }
    /// True when the output for all inputs is written only when every file is done (a
    /// workbook): a run ended early leaves the earlier one as it was.
    virtual bool savesOutputForAllWhole() const { return false; }
    /// The completion message's paragraphs on outputs saved otherwise than asked.
    virtual QString savedOtherwise() const { return otherNames(); }

protected:
    /// Notes an output put at `saved` where `asked` was its name (a folder stood there).
    void noteSavedAs(const QString& asked, const QString& saved)
    {
        if (stripExtension(saved) != stripExtension(asked))
            m_otherNames.append(QStringLiteral("%1 (instead of %2)").arg(withinLine(saved), withinLine(asked)));
    }
    /// The message's paragraph on the outputs saved under another name; empty when none.
    QString otherNames() const
    {
        return m_otherNames.isEmpty() ? QString()
                                      : QStringLiteral("\r\n\r\nSaved under another name than the usual one:\r\n")
                + m_otherNames.join(QStringLiteral("\r\n"));
    }

    QString m_pathForAll;

private:
    QStringList m_otherNames;
};

/// What a writer is made with: the form, and what some forms need besides.
struct WriterSetup {
    OutputForm form = OutputForm::Text;
    /// The first line of JSON Lines (a share's own line), none when empty.
    QString firstLine;
    SpreadsheetFactory spreadsheets;
};

} // namespace corvane
