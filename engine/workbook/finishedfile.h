#pragma once

#include <QString>

namespace corvane {

/// Copies a workbook finished under a private name into the output file, created anew
/// (OutputFile), a piece at a time. Throws Failure.
void copyIntoOutput(const QString& from, const QString& path);

} // namespace corvane
