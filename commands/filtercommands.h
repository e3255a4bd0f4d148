#pragma once

class QCheckBox;
class QLineEdit;

namespace corvane {

class Prompts;

/// The commands of the filter box: the JPG and MP3 examples and "Clear".
class FilterCommands {
public:
    FilterCommands(QLineEdit& filterEdit, QCheckBox& useFilterBox, Prompts& prompts);

    void showJpgExample(); ///< "Show JPG Example"
    void showMp3Example(); ///< "Show MP3 Example"
    void clearFilter();    ///< "Clear"

private:
    QLineEdit& m_filterEdit;
    QCheckBox& m_useFilterBox;
    Prompts& m_prompts;
};

} // namespace corvane
