#pragma once

#include "services/prompts.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace corvane {

/// The field chooser: one row per field the files hold, with the number of files that
/// hold it and an example value, a search box that narrows the rows as one types, three
/// orders, and a tick box per row. The fields named in the filter box come ticked; one
/// that no file holds is shown as such.
///
/// By keyboard: type to search, Return (or Tab) moves to the rows, the arrows move
/// among the rows shown, Space ticks the row in hand, Return presses OK. OK is offered
/// only while a row is ticked.
class FieldChooserDialog : public QDialog {
    Q_OBJECT
public:
    FieldChooserDialog(const QList<FieldChoice>& fields, int fileCount, const QStringList& ticked,
        QWidget* parent = nullptr);

    /// The ticked names, in the order shown.
    QStringList chosenNames() const;

    enum Order { FirstSeen, ByName, ByCount };
    void setOrder(Order order);
    /// Keeps the chooser within its screen's work area, room left for the window
    /// manager's frame: where the screen is small, the list gives up rows (down to one),
    /// so that the search box and the buttons stay whole on the screen.
    void fitWithinScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void narrow(const QString& text);
    void tickedChanged();

    QLineEdit* m_search;
    QComboBox* m_order;
    QTreeWidget* m_rows;
    QPushButton* m_ok = nullptr;
};

} // namespace corvane
