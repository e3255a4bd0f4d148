#pragma once

#include <QString>

namespace corvane {

/// The address every error report asks the user to write to (a setting of the build).
QString supportAddress();

/// The full text of an error report for a failure at `line` of the procedure at `location`.
QString errorReportText(const QString& description, const QString& location, int line);

/// The location texts of the reporting procedures.
namespace location {
inline constexpr char16_t formLoad[] = u"in Corvix2021/08/31.Form1.Form_Load ";
inline constexpr char16_t startExtracting[] = u"in Corvix2021/08/31.Form1.PushButton1_Click ";
inline constexpr char16_t clearFilter[] = u"in Corvix2021/08/31.Form1.PushButton2_Click ";
inline constexpr char16_t addFolder[] = u"in Corvix2021/08/31.Form1.PushButton3_Click ";
inline constexpr char16_t addFiles[] = u"in Corvix2021/08/31.Form1.PushButton4_Click ";
inline constexpr char16_t clearList[] = u"in Corvix2021/08/31.Form1.PushButton7_Click ";
inline constexpr char16_t loadSamples[] = u"in Corvix2021/08/31.Form1.PushButton8_Click ";
inline constexpr char16_t mp3Example[] = u"in Corvix2021/08/31.Form1.PushButton9_Click ";
inline constexpr char16_t jpgExample[] = u"in Corvix2021/08/31.Form1.PushButton10_Click ";
inline constexpr char16_t outputFolder[] = u"in Corvix2021/08/31.Form1.PushButton11_Click ";
inline constexpr char16_t extractMeta[] = u"in Corvix2021/08/31.Form1.ExtractMeta ";
inline constexpr char16_t folderWalk[] = u"in Tessaly2021/08/31.AddFolder.GetSubDirectories2016 ";
} // namespace location

} // namespace corvane
