#pragma once

class QLineEdit;

namespace corvane {

class Prompts;
class SettingsStore;

/// "..." beside the output folder: picks the folder the results are saved to.
class OutputFolderCommand {
public:
    OutputFolderCommand(QLineEdit& outputFolderEdit, Prompts& prompts, SettingsStore& settings);
    void pickOutputFolder();

private:
    QLineEdit& m_outputFolderEdit;
    Prompts& m_prompts;
    SettingsStore& m_settings;
};

} // namespace corvane
