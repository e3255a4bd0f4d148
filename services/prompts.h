#pragma once

#include "engine/base/errorreporter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

/// A field the files hold, as the field chooser shows it.
struct FieldChoice {
    QString name;    ///< as the filter matches it
    int files = 0;   ///< how many files hold it
    QString example; ///< a value from the first file that holds it
};

/// Every dialog the window shows. The window gets one from outside: the Qt dialogs in
/// the program, a scripted stand-in in tests, so that no test waits on a modal window.
class Prompts : public ErrorReporter {
public:
    /// A plain message with an OK button, no icon, captioned with the application title.
    virtual void showMessage(const QString& text) = 0;
    /// A Yes/No question, no icon, captioned with the application title.
    virtual bool askYesNo(const QString& text) = 0;
    /// A text prompt with a preset answer; cancel gives the empty string.
    virtual QString inputText(const QString& prompt, const QString& defaultAnswer) = 0;
    /// The multi-select open-files dialog; the chosen files as full paths, in the
    /// dialog's order; none on cancel.
    virtual QStringList openFiles(const QString& title, const QString& filter) = 0;
    /// The folder browser starting at `initialFolder`; empty on cancel.
    virtual QString pickFolder(const QString& prompt, const QString& initialFolder) = 0;
    /// Opens a folder in the desktop's file manager; a failure is silent.
    virtual void openFolder(const QString& folder) = 0;
    /// The field chooser: the fields of `fileCount` files, those named in `ticked`
    /// ticked; the ticked names in the order shown, or nothing on cancel.
    virtual std::optional<QStringList> chooseFields(const QList<FieldChoice>& fields, int fileCount,
        const QStringList& ticked) = 0;
};

/// The folder browser, starting at `initialFolder`: the chosen folder's path without a
/// trailing separator (except the root folder), or empty on cancel.
QString pickFolder(Prompts& prompts, const QString& prompt, const QString& initialFolder);

} // namespace corvane
