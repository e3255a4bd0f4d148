#pragma once

// The settings keys, each written down once, beside the member or command it belongs
// to: where the window keeps its choices (~/.config/Varnholt/Corvane.conf, group
// "Corvane"). The controls' object names are in shell/controllist.h; error reports name
// their procedures by the location texts in engine/base/errorreport.h.

namespace corvane {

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
