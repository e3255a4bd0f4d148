#pragma once

#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;

namespace corvane {

class Prompts;
class RunChoices;
class RunView;

/// "Choose Fields...": reads the listed files as a run does, shows which fields they
/// hold in the field chooser, and puts the ticked names into the filter box.
class ChooseFieldsCommand {
public:
    ChooseFieldsCommand(RunChoices& choices, RunView& view, QLineEdit& filterEdit, QCheckBox& useFilterBox,
        Prompts& prompts);

    void chooseFields();
    /// True while the files are being read.
    bool isReading() const { return bool(m_abort); }
    /// Stops the reading: nothing is offered, the filter box stays as it was.
    void stop();
    /// The program to read with (tests); empty: the installed ExifTool.
    void setExifTool(const QString& path) { m_exiftool = path; }

private:
    RunChoices& m_choices;
    RunView& m_view;
    QLineEdit& m_filterEdit;
    QCheckBox& m_useFilterBox;
    Prompts& m_prompts;
    QString m_exiftool;
    std::function<void()> m_abort;
    bool m_stopped = false;
};

} // namespace corvane
