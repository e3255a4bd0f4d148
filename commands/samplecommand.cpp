/*
 * Adds the recorded sample files to the file list, then offers to open the folder they are kept
 * in.
 */
#include "commands/samplecommand.h"

#include "commands/samplesnapshot.h"

#include "engine/base/errorreport.h"
#include "engine/base/procedure.h"
#include "engine/base/fileoperations.h"
#include "filelist/filelistview.h"
#include "services/prompts.h"

namespace corvane {

SampleCommand::SampleCommand(FileListView& list, Prompts& prompts, SettingsStore& settings, QString programFolder)
    : m_list(list)
    , m_prompts(prompts)
    , m_settings(settings)
    , m_programFolder(std::move(programFolder))
{
}

void SampleCommand::loadSamples()
{
    Procedure proc(QString::fromUtf16(location::loadSamples), &m_prompts);
    // The whole loading is one step: a failure skips the rest, the question included.
    proc.step(100, [&] {
        // With nothing recorded the loop has no rounds, and the question below is still asked. A
        // record that fails to decode throws here and ends the step.
        for (const QString& path : recordedSamplePaths(m_settings)) {
            // Recorded files that are gone from the disk are passed over, and the list check keeps
            // a second loading from adding the same paths again.
            if (fileExists(path) && !m_list.isInList(path))
                m_list.addEntry(path);
        }
        if (m_prompts.askYesNo(QStringLiteral("Would you like this software to open the folder where these sample "
                                              "files are stored (so that you can view them before working with them)?")))
            m_prompts.openFolder(m_programFolder + QStringLiteral("/Samples/"));
    });
}

} // namespace corvane
