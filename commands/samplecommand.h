#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

class FileListView;
class Prompts;
class SettingsStore;

/// "Load Sample/Example Files": the recorded samples join the list, and the sample
/// folder can be opened.
class SampleCommand {
public:
    SampleCommand(FileListView& list, Prompts& prompts, SettingsStore& settings, QString programFolder);
    void loadSamples();

private:
    FileListView& m_list;
    Prompts& m_prompts;
    SettingsStore& m_settings;
    QString m_programFolder;
};

} // namespace corvane
