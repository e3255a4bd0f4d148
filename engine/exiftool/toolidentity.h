#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace corvane {

/// The user's ExifTool configuration, where ExifTool looks for it: .ExifTool_config in
/// EXIFTOOL_HOME, else HOME, else the folder of `tool`. Empty when there is none.
QString userConfigurationOf(const QString& tool);

/// What the tool's reports depend on beyond each file's bytes and status.
struct ToolIdentityParts {
    QString installed;         ///< the installed tool, in whose folder a configuration may lie
    QByteArray tool;           ///< the tool's own bytes (its version among them)
    QByteArray configuration;  ///< the configuration Corvane gives it
    QProcessEnvironment environment; ///< the environment it runs in
};

/// A digest of everything that decides the reports the tool gives, beyond a file's
/// bytes and status: the tool's bytes and Corvane's configuration; the Perl that runs it
/// (its version and its file) and every file of ExifTool's library that Perl can reach
/// from its module path (PERL5LIB among it), each by its path, size, times and inode,
/// so an updated module reads every file anew; the user's configuration and the files
/// it loads; whether the tool runs plainly; Corvane's version; and the local time
/// zone's rules, which the dates ExifTool makes local follow. Empty when it cannot be
/// told (the Perl of a Perl script does not answer): no kept report is then trusted.
QByteArray toolIdentity(const ToolIdentityParts& parts);

/// The identity as `--version` shows it: its first 16 hexadecimal digits.
QString shortIdentity(const QByteArray& identity);

} // namespace corvane
