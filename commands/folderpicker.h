#pragma once

#include <QString>

namespace corvane {

class Prompts;

/// The folder browser, starting at `initialFolder`: the chosen folder's path without a
/// trailing separator (except the root folder), or empty on cancel.
QString pickFolder(Prompts& prompts, const QString& prompt, const QString& initialFolder);

} // namespace corvane
