#include "commands/choosefieldscommand.h"

#include "engine/base/failure.h"
#include "engine/run/fieldcensus.h"
#include "engine/run/unreadfiles.h"
#include "services/prompts.h"

#include <QCheckBox>
#include <QLineEdit>

namespace corvane {

ChooseFieldsCommand::ChooseFieldsCommand(RunChoices& choices, RunView& view, QLineEdit& filterEdit,
    QCheckBox& useFilterBox, Prompts& prompts)
    : m_choices(choices)
    , m_view(view)
    , m_filterEdit(filterEdit)
    , m_useFilterBox(useFilterBox)
    , m_prompts(prompts)
{
}

void ChooseFieldsCommand::chooseFields()
{
    if (m_choices.itemCount() == 0) {
        m_prompts.showMessage(QStringLiteral("No files added."));
        return;
    }
    FieldCensus census;
    QList<QPair<QString, QString>> unread;
    const auto idle = [this] {
        m_view.setBusy(false);
        if (ProgressDisplay* bar = m_view.progressBar()) {
            bar->setValue(0);
            bar->setText(QStringLiteral("Progress Bar"));
        }
    };
    m_view.setBusy(true);
    m_stopped = false;
    try {
        takeFieldCensus(m_choices, m_view, m_exiftool, census, unread, &m_abort);
    } catch (const Failure& failure) {
        m_abort = nullptr;
        idle();
        m_prompts.reportError(failure.description());
        return;
    }
    m_abort = nullptr;
    idle();
    if (m_stopped)
        return;
    // The files not read are named as a run names them.
    if (!unread.isEmpty())
        m_prompts.showMessage(unreadParagraph(unread).mid(4));
    QList<FieldChoice> fields;
    for (const FieldCensus::Field& field : census.fields())
        fields.append({ field.name, field.files, field.example });
    const std::optional<QStringList> chosen
        = m_prompts.chooseFields(fields, census.filesCounted(), m_filterEdit.text().split(u','));
    // Nothing chosen keeps the filter as it was: an empty filter would keep no field.
    if (!chosen || chosen->isEmpty())
        return;
    // (ticked first: the filter box takes a text while it is enabled only)
    m_useFilterBox.setChecked(true);
    m_filterEdit.setText(chosen->join(u','));
}

void ChooseFieldsCommand::stop()
{
    m_stopped = true;
    if (m_abort)
        m_abort();
}

} // namespace corvane
