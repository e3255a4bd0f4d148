#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

namespace corvane {

/// The installed ExifTool: the program named by CORVANE_EXIFTOOL, else `exiftool`
/// found on PATH; empty when there is none.
QString installedExifTool();

/// Which ExifTool a run reads with, and how: its version and path, and whether the
/// fast path is on (conversions compiled once, Composite modules stood in for) or the
/// tool runs plainly (its code is not of a release checked, a user configuration, or
/// CORVANE_EXIFTOOL_PLAIN set). One line; names what is wrong when the tool cannot run.
QString describeExifTool();

/// A run's private copy of the tool. The copy lives in a folder of its own inside the
/// temporary folder (owner-only rights, unique name), beside the report file; the
/// whole folder goes when the deployment is removed or destroyed. The run holds the
/// system's lock on the folder's "run.lock" while it lives, so a folder whose lock is
/// free was left by a run that was ended (killed) before it could remove it: the next
/// deployment removes it.
class ToolDeployment {
public:
    /// `installedTool` empty: the tool is looked up with installedExifTool().
    explicit ToolDeployment(QString installedTool = {});
    ~ToolDeployment();
    ToolDeployment(const ToolDeployment&) = delete;
    ToolDeployment& operator=(const ToolDeployment&) = delete;

    /// Creates the private folder and copies the tool into it unless it is there.
    /// Throws Failure; the folder exists afterwards even when the copy failed.
    void deploy();

    /// Removes the private folder with everything in it.
    void remove();
    /// How many private folders of runs that were ended before they could remove them
    /// deploy() found in the temporary folder and removed.
    int leftFoldersRemoved() const { return m_leftFoldersRemoved; }

    QString folder() const;
    QString toolPath() const;   ///< the copy: <folder>/exiftool
    QString reportPath() const; ///< the report file: <folder>/dump.txt
    /// The configuration every run of the copy reads: <folder>/corvane.config.
    QString configPath() const;
    /// The arguments that come before the file: the configuration.
    QStringList leadingArguments() const;
    /// The environment the copy runs in: Corvane's own, and for a tool that brings its
    /// own library (a "lib" folder beside it), that library first, so that the copy
    /// loads it rather than another release's. Known once deployed.
    const QProcessEnvironment& environment() const { return m_environment; }
    /// What ExifTool said when it loaded the user's configuration (a syntax error, a
    /// warning), as ExifTool itself says it; empty when it said nothing or there is none.
    /// Known once deployed.
    const QString& configurationMessage() const { return m_configurationMessage; }
    /// What decides the reports the copy gives, as a digest (toolIdentity()); empty when
    /// it cannot be told. Known once deployed; a kept report is used only under the same
    /// identity.
    const QByteArray& identity() const { return m_identity; }

private:
    QString m_installed;
    QString m_configurationMessage;
    QByteArray m_identity;
    QProcessEnvironment m_environment;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_runLock = -1; // held while the private folder is this run's
    int m_leftFoldersRemoved = 0;
};

} // namespace corvane
