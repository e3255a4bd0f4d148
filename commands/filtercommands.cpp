/*
 * Fills the filter box with sample field names or empties it, depending on whether the use-filter
 * box is ticked. Each command runs its checks and edits as numbered steps of a Procedure, which
 * reports a failing step under its number.
 */
#include "commands/filtercommands.h"

#include "engine/base/errorreport.h"
#include "engine/base/procedure.h"
#include "services/prompts.h"

#include <QCheckBox>
#include <QLineEdit>

namespace corvane {

FilterCommands::FilterCommands(QLineEdit& filterEdit, QCheckBox& useFilterBox, Prompts& prompts)
    : m_filterEdit(filterEdit)
    , m_useFilterBox(useFilterBox)
    , m_prompts(prompts)
{
}

void FilterCommands::showJpgExample()
{
    Procedure proc(QString::fromUtf16(location::jpgExample), &m_prompts);
    if (proc.test(100, [&] { return m_useFilterBox.isChecked(); }))
        proc.step(102, [&] { m_filterEdit.setText(QStringLiteral("Megapixels,Image Size,Lens Model")); });
}

void FilterCommands::showMp3Example()
{
    Procedure proc(QString::fromUtf16(location::mp3Example), &m_prompts);
    if (proc.test(100, [&] { return m_useFilterBox.isChecked(); }))
        proc.step(102, [&] { m_filterEdit.setText(QStringLiteral("Genre, File Name, Id3 Size")); });
}

void FilterCommands::clearFilter()
{
    Procedure proc(QString::fromUtf16(location::clearFilter), &m_prompts);
    if (proc.test(100, [&] { return !m_useFilterBox.isChecked(); }))
        return;
    // Text of up to 99 characters is cleared without a question; from 100 characters on, the user
    // has to confirm.
    if (proc.test(102, [&] { return m_filterEdit.text().size() < 100; })) {
        proc.step(104, [&] { m_filterEdit.setText(QString()); });
        return;
    }
    // Starts as no because step 108 still runs after a failed question, and the text must then
    // stay.
    bool yes = false;
    proc.step(106, [&] { yes = m_prompts.askYesNo(QStringLiteral("Are you sure you want to clear this textbox?")); });
    proc.step(108, [&] {
        if (yes)
            m_filterEdit.setText(QString());
    });
}

} // namespace corvane
