#pragma once

#include "services/prompts.h"

#include <QPointer>
#include <QWidget>

namespace corvane {

class SettingsStore;

/// The program's dialogs: Qt message boxes, input dialog, file and folder dialogs.
class QtPrompts : public Prompts {
public:
    void setParent(QWidget* parent) { m_parent = parent; }
    /// Where dialogs keep their size between uses.
    void setSettings(SettingsStore* settings) { m_settings = settings; }

    void reportError(const QString& text) override;
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& text) override;
    QString inputText(const QString& prompt, const QString& defaultAnswer) override;
    QStringList openFiles(const QString& title, const QString& filter) override;
    QString pickFolder(const QString& prompt, const QString& initialFolder) override;
    void openFolder(const QString& folder) override;
    std::optional<QStringList> chooseFields(const QList<FieldChoice>& fields, int fileCount,
        const QStringList& ticked) override;

private:
    QPointer<QWidget> m_parent;
    SettingsStore* m_settings = nullptr;
};

} // namespace corvane
