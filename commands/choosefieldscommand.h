#pragma once

#include <QString>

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
    /// The program to read with (tests); empty: the installed ExifTool.
    void setExifTool(const QString& path) { m_exiftool = path; }

private:
    RunChoices& m_choices;
    RunView& m_view;
    QLineEdit& m_filterEdit;
    QCheckBox& m_useFilterBox;
    Prompts& m_prompts;
    QString m_exiftool;
};

} // namespace corvane
