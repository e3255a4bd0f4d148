#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

class SettingsStore;

// The record of the sample files: their paths, kept scrambled in the settings.

/// The key both scramble procedures use.
inline const QString kSnapshotKey = QStringLiteral("marlpike");

/// Shifts every byte of the text's UTF-8 form up by the matching key byte (wrapping
/// past 255), giving one character per byte. Throws Failure ("Overflow") for texts
/// longer than 32,767 characters. Yields to the window system once per byte.
QString shiftEncode(const QString& text, const QString& key);
/// Undoes shiftEncode.
QString shiftDecode(const QString& text, const QString& key);

/// Records the paths of the files in the sample folder under "Snapshot", scrambled.
void buildSampleSnapshot(SettingsStore& settings, const QString& programFolder);

/// The recorded sample paths, in recorded order (none when nothing is recorded).
QStringList recordedSamplePaths(const SettingsStore& settings);

} // namespace corvane
