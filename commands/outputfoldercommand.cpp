/*
 * Lets the user pick the output folder, records the choice in the settings and shows it in the
 * edit box with a separator at the end.
 */
#include "commands/outputfoldercommand.h"

#include "engine/base/errorreport.h"
#include "engine/base/procedure.h"
#include "engine/base/paths.h"
#include "services/settingkeys.h"
#include "services/prompts.h"
#include "services/settingsstore.h"

#include <QLineEdit>

namespace corvane {

OutputFolderCommand::OutputFolderCommand(QLineEdit& outputFolderEdit, Prompts& prompts, SettingsStore& settings)
    : m_outputFolderEdit(outputFolderEdit)
    , m_prompts(prompts)
    , m_settings(settings)
{
}

void OutputFolderCommand::pickOutputFolder()
{
    Procedure proc(QString::fromUtf16(location::outputFolder), &m_prompts);
    QString chosen;
    proc.step(100, [&] {
        chosen = pickFolder(m_prompts, QStringLiteral("Please select folder:"),
            m_settings.readSetting(QString::fromUtf16(settingKey::lastFolder)));
    });
    // After a cancel or a failed step 100 the path is empty, so neither the setting nor the edit
    // box is touched.
    if (proc.test(102, [&] { return chosen.isEmpty(); }))
        return;
    bool endsWithSeparator = false;
    proc.step(104, [&] {
        m_settings.writeSetting(QString::fromUtf16(settingKey::lastOutputFolder), chosen);
        endsWithSeparator = chosen.endsWith(kSeparator);
    });
    // The picked path normally comes without a trailing separator and gets one here: with "/" as
    // separator, "/out" is shown as "/out/", while the root "/" is shown unchanged.
    if (!endsWithSeparator)
        proc.step(106, [&] { m_outputFolderEdit.setText(chosen + kSeparator); });
    else
        proc.step(108, [&] { m_outputFolderEdit.setText(chosen); });
}

} // namespace corvane
