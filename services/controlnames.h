#pragma once

// The names a user or a stored file sees, each written down once, beside the member
// or command it belongs to. Object names address the controls from a skin's style sheet
// and from accessibility tools; settings keys are where the window keeps its choices
// (~/.config/Varnholt/Corvane.conf, group "Corvane"). Error reports name their
// procedures by the location texts in engine/base/errors.h.

namespace corvane {

namespace objectName {
inline constexpr char window[] = "Form1";                    // MainWindow
inline constexpr char fileList[] = "ListView1";              // m_fileList
inline constexpr char progressBar[] = "ProgressBar1";        // m_progressBar
inline constexpr char startButton[] = "PushButton1";         // m_startButton: StartCommand
inline constexpr char addFilesButton[] = "PushButton4";      // m_addFilesButton: FileListCommands::addFiles
inline constexpr char addFolderButton[] = "PushButton3";     // m_addFolderButton: FileListCommands::addFolderFiles
inline constexpr char clearListButton[] = "PushButton7";     // m_clearListButton: FileListCommands::clearList
inline constexpr char samplesButton[] = "PushButton8";       // m_samplesButton: SampleCommand
inline constexpr char outputFolderFrame[] = "Frame7";        // m_outputFolderFrame
inline constexpr char outputFolderEdit[] = "Text3";          // m_outputFolderEdit
inline constexpr char outputFolderButton[] = "PushButton11"; // m_outputFolderButton: OutputFolderCommand
inline constexpr char saveOptionFrame[] = "Frame2";          // m_saveOptionFrame
inline constexpr char oneFilePerInputOption[] = "Option2";   // m_oneFilePerInputOption
inline constexpr char oneFileForAllOption[] = "Option1";     // m_oneFileForAllOption
inline constexpr char filterFrame[] = "Frame3";              // m_filterFrame
inline constexpr char filterEdit[] = "Text2";                // m_filterEdit
inline constexpr char filterLabel[] = "Label1";              // m_filterLabel
inline constexpr char mp3ExampleButton[] = "PushButton9";    // m_mp3ExampleButton: FilterCommands::showMp3Example
inline constexpr char jpgExampleButton[] = "PushButton10";   // m_jpgExampleButton: FilterCommands::showJpgExample
inline constexpr char chooseFieldsButton[] = "PushButton12"; // m_chooseFieldsButton: ChooseFieldsCommand
inline constexpr char outputOptionFrame[] = "Frame1";        // m_outputOptionFrame
inline constexpr char textOption[] = "Option3";              // m_textOption
inline constexpr char byRowOption[] = "Option4";             // m_byRowOption
inline constexpr char clearFilterButton[] = "PushButton2";   // m_clearFilterButton: FilterCommands::clearFilter
inline constexpr char useFilterBox[] = "Check1";             // m_useFilterBox
inline constexpr char byColumnOption[] = "Option5";          // m_byColumnOption
} // namespace objectName

namespace settingKey {
inline constexpr char16_t filterText[] = u"Text2";       // m_filterEdit's text
inline constexpr char16_t useFilter[] = u"Check1";       // m_useFilterBox: "1" or "0"
inline constexpr char16_t outputFolder[] = u"Text3";     // m_outputFolderEdit's text
inline constexpr char16_t saveOption[] = u"Option";      // "1": m_oneFileForAllOption, "2": m_oneFilePerInputOption
inline constexpr char16_t textOption[] = u"Option3";     // m_textOption: "True" or "False"
inline constexpr char16_t byRowOption[] = u"Option4";    // m_byRowOption
inline constexpr char16_t byColumnOption[] = u"Option5"; // m_byColumnOption
inline constexpr char16_t extension[] = u"Extension";    // FileListCommands::addFolderFiles: the last extension
inline constexpr char16_t lastFolder[] = u"LastFolder";  // the last folder of addFolderFiles and of the picker
inline constexpr char16_t lastOutputFolder[] = u"LastFolderDot"; // OutputFolderCommand: the last output folder
inline constexpr char16_t snapshot[] = u"Snapshot";      // SampleCommand: the recorded sample paths, scrambled
inline constexpr char16_t jobs[] = u"Jobs";              // the run's number of sessions
inline constexpr char16_t timeout[] = u"Timeout";        // the run's time limit of one file, in seconds
inline constexpr char16_t fieldChooserSize[] = u"FieldChooserSize"; // "WIDTHxHEIGHT" of "Choose Fields...", in pixels at 96 dpi
} // namespace settingKey

} // namespace corvane
