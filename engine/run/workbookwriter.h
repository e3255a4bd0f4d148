#pragma once

#include "engine/run/outputwriter.h"
#include "engine/workbook/spreadsheetapplication.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace corvane {

/// The workbooks, by row or by column, in a sheet format. One workbook for all inputs is
/// laid out by column when a filter is in use, and saved only when every file is done;
/// a workbook of an input's own is saved when that file is done. Cells show a byte that
/// is not UTF-8 as its Latin-1 letter.
/// How a workbook lays out what it keeps.
enum class WorkbookLayout {
    ByRow,    ///< a "File: PATH" row, then a row per field: name, value
    ByColumn, ///< row 1 names the fields, then a row per input
};

class WorkbookWriter : public OutputWriter {
public:
    WorkbookWriter(WorkbookLayout layout, const SheetFormat& format, SpreadsheetFactory spreadsheets);

    void open() override;
    void setOutputForAll(const QString& path) override;
    void chooseLayout(bool oneForAll, bool filtered) override;

    void beginFile() override;
    void startOwnOutput() override;
    void writeHeading(const QString& input) override;
    void keepLine(const KeptLine& kept) override;
    void endFile(const FinishedFile& file) override;

    void finish() override;
    void release() override;
    void endAborted() override { }
    void discard() override { m_application.reset(); }
    bool broken() const override { return m_broken; }
    bool savesOutputForAllWhole() const override { return true; }
    QString savedOtherwise() const override;

protected:
    /// The text of a column's name in row 1, from the field's name as the report has it.
    virtual QString columnName(const QString& reportName) const;

private:
    SpreadsheetApplication& app();
    void saveAndClose(const QString& path);
    template <typename Keep>
    void keepCells(Keep&& keep);
    void writeHeadingCells(const QString& input);
    void keepLineCells(const KeptLine& kept);

    // Where each field of the one-workbook column layout goes: row 1 names every field
    // in the order first seen, and the k-th occurrence of a name in a file goes under
    // the k-th column of that name.
    class ColumnHeader {
    public:
        void startFile() { m_seen.clear(); }
        int columnFor(const QString& name);

    private:
        int m_count = 0;                      // columns named so far
        QHash<QString, QList<int>> m_columns; // a name's columns, in order
        QHash<QString, int> m_seen;
    };

    const WorkbookLayout m_layout;
    const SheetFormat& m_format;
    SpreadsheetFactory m_spreadsheets;
    std::unique_ptr<SpreadsheetApplication> m_application;
    QStringList m_largerFormat; // workbooks saved as .xlsx
    bool m_columnLayout = false;
    bool m_ownOutput = false; // the file in hand has a workbook of its own
    int m_row = 1;
    int m_column = 1;
    ColumnHeader m_header;
    // A cell could not be kept (the temporary folder full): the workbook has a gap.
    bool m_broken = false;
    // Values longer than a cell holds, and their fields.
    qint64 m_cutCells = 0;
    QStringList m_cutFields;
};

} // namespace corvane
