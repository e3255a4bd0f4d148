#pragma once

#include "filelist/filelistview.h"
#include "shell/controls.h"
#include "shell/progressbar.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvane {

/// What a control of the window is.
enum class ControlKind { FileList, ProgressBar, Button, Frame, Option, TextBox, Label, CheckBox };

/// The class of each kind of control.
template <ControlKind> struct ControlClass;
template <> struct ControlClass<ControlKind::FileList> { using type = FileListView; };
template <> struct ControlClass<ControlKind::ProgressBar> { using type = ProgressBar; };
template <> struct ControlClass<ControlKind::Button> { using type = QPushButton; };
template <> struct ControlClass<ControlKind::Frame> { using type = QGroupBox; };
template <> struct ControlClass<ControlKind::Option> { using type = OptionButton; };
template <> struct ControlClass<ControlKind::TextBox> { using type = QLineEdit; };
template <> struct ControlClass<ControlKind::Label> { using type = QLabel; };
template <> struct ControlClass<ControlKind::CheckBox> { using type = CheckBox; };
template <ControlKind kind>
using ControlClassOf = typename ControlClass<kind>::type;

} // namespace corvane

// Every control of the window, each named here once: X(MEMBER, OBJECT_NAME, KIND, FRAME,
// CAPTION, LEFT, TOP, WIDTH, HEIGHT). MEMBER names it in the code (m_MEMBER in the
// window, MEMBER in the tests' WindowControls); OBJECT_NAME is what a skin's style sheet,
// an accessibility tool and the tests address it by; FRAME is the frame it stands in
// (window: the window itself); the place is in twips, within the frame. In the design's
// creation order, which is also the tab order (frames and the label take no focus).
#define CORVANE_WINDOW_CONTROLS(X) \
    X(fileList, "ListView1", FileList, window, "", 120, 120, 7800, 1815) \
    X(progressBar, "ProgressBar1", ProgressBar, window, "", 120, 9480, 7800, 405) \
    X(startButton, "PushButton1", Button, window, "Start Extracting", 120, 8955, 7800, 405) \
    X(addFilesButton, "PushButton4", Button, window, "Add File(s)", 120, 2030, 3840, 405) \
    X(addFolderButton, "PushButton3", Button, window, "Add All File(s) In Folder", 4080, 2030, 3840, 405) \
    X(clearListButton, "PushButton7", Button, window, "Clear List", 120, 2540, 3840, 405) \
    X(samplesButton, "PushButton8", Button, window, "Load Sample/Example Files", 4080, 2540, 3840, 405) \
    X(outputFolderFrame, "Frame7", Frame, window, "Save Results To This Folder", 120, 8010, 7800, 840) \
    X(outputFolderEdit, "Text3", TextBox, outputFolderFrame, "", 240, 300, 6630, 345) \
    X(outputFolderButton, "PushButton11", Button, outputFolderFrame, "...", 6960, 300, 600, 345) \
    X(saveOptionFrame, "Frame2", Frame, window, "Save Option", 120, 3000, 7800, 1065) \
    X(oneFilePerInputOption, "Option2", Option, saveOptionFrame, \
        "Save metadata for each file to it's own individual file", 240, 650, 5385, 255) \
    X(oneFileForAllOption, "Option1", Option, saveOptionFrame, "Save metadata for all files to one output file", 240, 300, 4695, 255) \
    X(filterFrame, "Frame3", Frame, window, "Filter Fields", 120, 4110, 7800, 2295) \
    X(filterEdit, "Text2", TextBox, filterFrame, "", 1560, 780, 5040, 345) \
    X(filterLabel, "Label1", Label, filterFrame, \
        "Usually you can leave blank but if you do not want to extract all metadata fields you can filter by " \
        "listing only the metadata fields you want to extract here (sep by comma):", \
        240, 270, 7275, 450) \
    X(mp3ExampleButton, "PushButton9", Button, filterFrame, "Show MP3 Example", 3960, 1230, 3600, 405) \
    X(jpgExampleButton, "PushButton10", Button, filterFrame, "Show JPG Example", 240, 1230, 3600, 405) \
    /* beside the examples, the fields the listed files hold: the filter group grew by a */ \
    /* row for it, and the groups below moved down with it */ \
    X(chooseFieldsButton, "PushButton12", Button, filterFrame, "Choose Fields...", 240, 1710, 3600, 405) \
    X(outputOptionFrame, "Frame1", Frame, window, "Output Option", 120, 6450, 7800, 1485) \
    X(textOption, "Option3", Option, outputOptionFrame, "Save results as text file", 240, 300, 4695, 255) \
    X(byRowOption, "Option4", Option, outputOptionFrame, "Save results as Excel file data by row", 240, 650, 5385, 255) \
    X(clearFilterButton, "PushButton2", Button, filterFrame, "Clear", 6720, 780, 840, 345) \
    /* the check box reaches to 30 twips short of the filter box: at scales of 1.5 and */ \
    /* more its indicator grows with the screen, and its caption needs the room */ \
    X(useFilterBox, "Check1", CheckBox, filterFrame, "Use Filter:", 240, 810, 1290, 285) \
    X(byColumnOption, "Option5", Option, outputOptionFrame, "Save results as Excel file data by column", 240, 990, 5385, 255)

namespace corvane::objectName {

/// The window's object name.
inline constexpr char window[] = "Form1";

#define CORVANE_OBJECT_NAME(member, name, ...) inline constexpr char member[] = name;
CORVANE_WINDOW_CONTROLS(CORVANE_OBJECT_NAME)
#undef CORVANE_OBJECT_NAME

} // namespace corvane::objectName
