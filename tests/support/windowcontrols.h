#pragma once

#include "filelist/filelistview.h"
#include "services/controlnames.h"
#include "shell/controls.h"
#include "shell/progressbar.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The window's controls as a test finds them: by the object names a user, a skin or an
// accessibility tool sees, never by the window's own members.
template <typename T>
T* findControl(const QWidget& window, const char* name)
{
    T* control = window.findChild<T*>(QLatin1String(name));
    if (!control)
        qFatal("the window has no control named %s", name);
    return control;
}

struct WindowControls {
    explicit WindowControls(const QWidget& w)
        : fileList(findControl<corvane::FileListView>(w, corvane::objectName::fileList))
        , progressBar(findControl<corvane::ProgressBar>(w, corvane::objectName::progressBar))
        , startButton(findControl<QPushButton>(w, corvane::objectName::startButton))
        , addFilesButton(findControl<QPushButton>(w, corvane::objectName::addFilesButton))
        , addFolderButton(findControl<QPushButton>(w, corvane::objectName::addFolderButton))
        , clearListButton(findControl<QPushButton>(w, corvane::objectName::clearListButton))
        , samplesButton(findControl<QPushButton>(w, corvane::objectName::samplesButton))
        , outputFolderFrame(findControl<QGroupBox>(w, corvane::objectName::outputFolderFrame))
        , outputFolderEdit(findControl<QLineEdit>(w, corvane::objectName::outputFolderEdit))
        , outputFolderButton(findControl<QPushButton>(w, corvane::objectName::outputFolderButton))
        , saveOptionFrame(findControl<QGroupBox>(w, corvane::objectName::saveOptionFrame))
        , oneFilePerInputOption(findControl<corvane::OptionButton>(w, corvane::objectName::oneFilePerInputOption))
        , oneFileForAllOption(findControl<corvane::OptionButton>(w, corvane::objectName::oneFileForAllOption))
        , filterFrame(findControl<QGroupBox>(w, corvane::objectName::filterFrame))
        , filterEdit(findControl<QLineEdit>(w, corvane::objectName::filterEdit))
        , filterLabel(findControl<QLabel>(w, corvane::objectName::filterLabel))
        , mp3ExampleButton(findControl<QPushButton>(w, corvane::objectName::mp3ExampleButton))
        , jpgExampleButton(findControl<QPushButton>(w, corvane::objectName::jpgExampleButton))
        , outputOptionFrame(findControl<QGroupBox>(w, corvane::objectName::outputOptionFrame))
        , textOption(findControl<corvane::OptionButton>(w, corvane::objectName::textOption))
        , byRowOption(findControl<corvane::OptionButton>(w, corvane::objectName::byRowOption))
        , clearFilterButton(findControl<QPushButton>(w, corvane::objectName::clearFilterButton))
        , useFilterBox(findControl<corvane::CheckBox>(w, corvane::objectName::useFilterBox))
        , byColumnOption(findControl<corvane::OptionButton>(w, corvane::objectName::byColumnOption))
    {
    }

    corvane::FileListView* fileList;
    corvane::ProgressBar* progressBar;
    QPushButton* startButton;
    QPushButton* addFilesButton;
    QPushButton* addFolderButton;
    QPushButton* clearListButton;
    QPushButton* samplesButton;
    QGroupBox* outputFolderFrame;
    QLineEdit* outputFolderEdit;
    QPushButton* outputFolderButton;
    QGroupBox* saveOptionFrame;
    corvane::OptionButton* oneFilePerInputOption;
    corvane::OptionButton* oneFileForAllOption;
    QGroupBox* filterFrame;
    QLineEdit* filterEdit;
    QLabel* filterLabel;
    QPushButton* mp3ExampleButton;
    QPushButton* jpgExampleButton;
    QGroupBox* outputOptionFrame;
    corvane::OptionButton* textOption;
    corvane::OptionButton* byRowOption;
    QPushButton* clearFilterButton;
    corvane::CheckBox* useFilterBox;
    corvane::OptionButton* byColumnOption;
};

// The controls of a window: ui(window).startButton.
inline WindowControls ui(const QWidget& window)
{
    return WindowControls(window);
}
