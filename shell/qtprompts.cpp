#include "shell/qtprompts.h"

#include "services/apptitle.h"
#include "services/settingkeys.h"
#include "services/settingsstore.h"
#include "shell/fieldchooser.h"
#include "engine/base/failure.h"

#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QGridLayout>
#include <QSpacerItem>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace corvane {

namespace {

// Shows the box, wide enough for its title: a window manager cuts a title to the width
// of its window, and the title bar's own buttons take room too.
int execWithWholeTitle(QMessageBox& box)
{
    const int wanted = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
            grid->columnCount());
    return box.exec();
}

} // namespace

void QtPrompts::reportError(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Application Error"), text, QMessageBox::Ok, m_parent);
    execWithWholeTitle(box);
}

void QtPrompts::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, m_parent);
    execWithWholeTitle(box);
}

bool QtPrompts::askYesNo(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Yes | QMessageBox::No, m_parent);
    return execWithWholeTitle(box) == QMessageBox::Yes;
}

QString QtPrompts::inputText(const QString& prompt, const QString& defaultAnswer)
{
    bool ok = false;
    // The prompt's line breaks are single carriage returns; the dialog wants line feeds.
    QString shown = prompt;
    shown.replace(u'\r', u'\n');
    const QString answer = QInputDialog::getText(m_parent, applicationTitle(), shown,
        QLineEdit::Normal, defaultAnswer, &ok);
    return ok ? answer : QString();
}

QStringList QtPrompts::openFiles(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(m_parent, title, QString(), filter);
}

namespace {

// Qt's own folder picker takes a typed path its own way: it completes it to a match and
// moves about as the text is typed, so that Return could choose another folder than the
// one typed ("/data/b" for "/data/big"). Here Return takes the text as typed when it
// names a folder; a native picker is left as it is.
class TypedFolder : public QObject {
public:
    TypedFolder(QFileDialog& dialog, QLineEdit& edit)
        : QObject(&dialog)
        , m_dialog(dialog)
        , m_edit(edit)
    {
        edit.setCompleter(nullptr);
        edit.installEventFilter(this);
    }

    QString chosen() const { return m_chosen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const QString text = m_edit.text();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !text.isEmpty()) {
                const QString path = QDir(m_dialog.directory().absolutePath()).absoluteFilePath(text);
                if (QFileInfo(path).isDir()) {
                    m_chosen = QDir::cleanPath(path);
                    // (the dialog's own accept() would look at the text its own way)
                    static_cast<QDialog&>(m_dialog).done(QDialog::Accepted);
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QFileDialog& m_dialog;
    QLineEdit& m_edit;
    QString m_chosen;
};

} // namespace

QString QtPrompts::pickFolder(const QString& prompt, const QString& initialFolder)
{
    const QString start = QFileInfo(initialFolder).isDir() ? initialFolder : QString();
    QFileDialog dialog(m_parent, prompt, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    TypedFolder* typed = nullptr;
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        typed = new TypedFolder(dialog, *edit);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (typed && !typed->chosen().isEmpty())
        return typed->chosen();
    return dialog.selectedFiles().value(0);
}

std::optional<QStringList> QtPrompts::chooseFields(const QList<FieldChoice>& fields, int fileCount,
    const QStringList& ticked)
{
    FieldChooserDialog dialog(fields, fileCount, ticked, m_parent);
    // The size it was left at, kept in pixels at the standard 96 dpi so that it grows
    // and shrinks with the font setting; never below the chooser's own minimum, nor
    // beyond the screen.
    const QString sizeKey = QString::fromUtf16(settingKey::fieldChooserSize);
    const double scale = std::max(dialog.logicalDpiY(), 1) / 96.0;
    if (m_settings) {
        const QStringList size = m_settings->readSetting(sizeKey).split(u'x');
        const int width = size.value(0).toInt();
        const int height = size.value(1).toInt();
        if (size.size() == 2 && width > 0 && height > 0) {
            dialog.resize(QSize(qRound(width * scale), qRound(height * scale)).expandedTo(dialog.minimumSizeHint()));
            dialog.fitWithinScreen();
        }
    }
    const int result = dialog.exec();
    if (m_settings) {
        try {
            m_settings->writeSetting(sizeKey,
                QStringLiteral("%1x%2").arg(qRound(dialog.width() / scale)).arg(qRound(dialog.height() / scale)));
        } catch (const Failure&) {
            // A size not kept is no loss; the choices' own writes report the store's trouble.
        }
    }
    if (result != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenNames();
}

void QtPrompts::openFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace corvane
