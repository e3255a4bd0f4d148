#pragma once

#include <QString>

namespace corvane {

/// The application title: the product name shortened at blanks to 40 characters at
/// most. Captions every message box and prompt that names no title of its own.
QString applicationTitle();
/// Sets the application title from the product name.
void setAppTitle();
/// The title rule, for any name.
QString shortenTitle(const QString& name);

inline const QString kProductName = QStringLiteral("Corvane");

} // namespace corvane
