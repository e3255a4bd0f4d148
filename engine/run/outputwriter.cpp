#include "engine/run/outputwriter.h"

#include "engine/base/failure.h"
#include "engine/run/csvwriter.h"
#include "engine/run/jsonlineswriter.h"
#include "engine/run/textwriter.h"
#include "engine/run/workbookwriter.h"

#include <QDir>
#include <QFileInfo>

namespace corvane {

QString outputExtension(OutputForm form)
{
    switch (form) {
    case OutputForm::Text:
        return QStringLiteral(".txt");
    case OutputForm::JsonLines:
        return QStringLiteral(".jsonl");
    case OutputForm::Rows:
    case OutputForm::Columns:
        return QStringLiteral(".xls");
    case OutputForm::Csv:
        return QStringLiteral(".csv");
    }
    return {};
}

qsizetype outputExtensionGrowth(OutputForm form)
{
    return form == OutputForm::Rows || form == OutputForm::Columns ? 1 : 0; // ".xls" -> ".xlsx"
}

std::unique_ptr<OutputWriter> makeOutputWriter(const WriterSetup& setup)
{
    switch (setup.form) {
    case OutputForm::Text:
        return std::make_unique<TextWriter>();
    case OutputForm::JsonLines:
        return std::make_unique<JsonLinesWriter>(setup.firstLine);
    case OutputForm::Rows:
    case OutputForm::Columns:
        return std::make_unique<WorkbookWriter>(setup.form, setup.spreadsheets);
    case OutputForm::Csv:
        return std::make_unique<CsvWriter>(setup.spreadsheets);
    }
    return nullptr;
}

void ensureFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw Failure(QStringLiteral("Cannot create the output folder %1").arg(folder));
}

} // namespace corvane
