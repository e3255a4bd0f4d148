/*
 * Builds a dialog in which the fields found in the read files are ticked to make a filter. The
 * constructor turns each field, and each filter entry no file holds, into one tree row that
 * carries its tick, its file count and its place in the order first seen. Searching and sorting
 * work on those same rows: narrow() only hides them and setOrder() only moves them, so ticks
 * outlast both. Each change of a row leads to tickedChanged(), which allows OK only while
 * chosenNames() has something to return.
 */
#include "shell/fieldchooser.h"

#include "shell/accessibility.h"
#include "shell/palette.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtMath>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

// The values are the tree's column indexes, so they must keep step with the header labels set in
// the constructor.
enum Column { NameColumn, FilesColumn, ExampleColumn };
// Where a row came in the files, for the order first seen.
constexpr int kSeenRole = Qt::UserRole;
// The file count as a number, for sorting: the Files column holds display text such as "3 of 12"
// or "in no file".
constexpr int kFilesRole = Qt::UserRole + 1;
// The smallest the chooser may be made: rows shown, and characters across.
constexpr int kMinimumRows = 8;
constexpr int kMinimumWidthCharacters = 64;
// What a window manager's title bar and borders take at the most, in device pixels.
constexpr int kFramePixels = 40;

} // namespace

FieldChooserDialog::FieldChooserDialog(const QList<FieldChoice>& fields, int fileCount, const QStringList& ticked,
    QWidget* parent)
    : QDialog(parent)
    , m_search(new QLineEdit(this))
    , m_order(new QComboBox(this))
    , m_rows(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("Choose Fields"));
    setPalette(windowPalette());
    setSizeGripEnabled(true);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setAccessibleName(QStringLiteral("Search fields"));
    m_search->setClearButtonEnabled(true);
    for (QToolButton* clear : m_search->findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear the search"));
    m_order->setAccessibleName(QStringLiteral("Order of the fields"));
    // Before any row is added: CheckList learns each row's tick from the itemChanged signals of
    // its making. A row it had not met would have its first toggle recorded but not announced.
    makeCheckListAccessible(m_rows);
    m_rows->setAccessibleName(QStringLiteral("Fields"));
    // The entries must stand in the sequence of the Order values, because the index is cast to
    // Order and back.
    m_order->addItems({ QStringLiteral("In the order first seen"), QStringLiteral("By name"),
        QStringLiteral("By number of files") });
    m_rows->setColumnCount(3);
    m_rows->setHeaderLabels({ QStringLiteral("Field"), QStringLiteral("Files"), QStringLiteral("Example") });
    m_rows->setRootIsDecorated(false);
    m_rows->setUniformRowHeights(true);
    m_rows->header()->setStretchLastSection(true);

    QStringList wanted;
    for (const QString& entry : ticked) {
        if (!entry.trimmed().isEmpty())
            wanted.append(entry.trimmed());
    }
    int seen = 0;
    // The match with the filter is exact, case included. The seen counter runs on through the
    // unmatched filter entries added last, so these follow the real fields in the order first
    // seen.
    const auto addRow = [&](const QString& name, int files, const QString& example) {
        auto* row = new QTreeWidgetItem(m_rows);
        row->setText(NameColumn, name);
        row->setText(FilesColumn, files > 0 ? QStringLiteral("%L1 of %L2").arg(files).arg(fileCount)
                                            : QStringLiteral("in no file"));
        row->setText(ExampleColumn, example);
        row->setData(NameColumn, kSeenRole, seen++);
        row->setData(NameColumn, kFilesRole, files);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(NameColumn, wanted.contains(name) ? Qt::Checked : Qt::Unchecked);
    };
    for (const FieldChoice& field : fields)
        addRow(field.name, field.files, field.example);
    // A filter entry no file holds is shown, ticked, so that it can be unticked.
    for (const QString& name : std::as_const(wanted)) {
        const bool found = std::any_of(fields.begin(), fields.end(), [&](const FieldChoice& f) { return f.name == name; });
        // The look into the rows already made keeps an entry written twice in the filter from
        // getting two rows.
        if (!found && m_rows->findItems(name, Qt::MatchExactly, NameColumn).isEmpty())
            addRow(name, 0, QString());
    }
    m_rows->resizeColumnToContents(NameColumn);
    m_rows->resizeColumnToContents(FilesColumn);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, &FieldChooserDialog::narrow);
    connect(m_order, &QComboBox::currentIndexChanged, this, [this](int index) { setOrder(Order(index)); });
    // Connected only after the rows are made, so filling the list does not call tickedChanged()
    // for every cell; the constructor calls it once at its end instead.
    connect(m_rows, &QTreeWidget::itemChanged, this, [this] { tickedChanged(); });
    m_search->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(m_search, 1);
    top->addWidget(m_order);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The fields of the %L1 file(s) read; tick those to keep.").arg(fileCount), this));
    layout->addLayout(top);
    layout->addWidget(m_rows, 1);
    layout->addWidget(buttons);
    // At least several rows and every column readable, in units of the font, so that
    // a size left small (or kept from a smaller font) still shows a usable list.
    const QFontMetrics metrics = fontMetrics();
    const int rowHeight = m_rows->topLevelItemCount() > 0 ? m_rows->sizeHintForRow(0) : metrics.height() + 4;
    // With a header of 24 pixels, rows of 20 and a frame of 1, this is 24 + 8 * 20 + 2 = 186.
    m_rows->setMinimumHeight(m_rows->header()->sizeHint().height() + kMinimumRows * std::max(rowHeight, metrics.height())
        + 2 * m_rows->frameWidth());
    setMinimumWidth(metrics.averageCharWidth() * kMinimumWidthCharacters);
    // Opens at 640 by 480, or larger where the font needs it: at an average character width of 11
    // the minimum width is 64 * 11 = 704, which wins.
    resize(std::max(640, minimumWidth()), std::max(480, minimumSizeHint().height()));
    fitWithinScreen();
    if (m_rows->topLevelItemCount() > 0)
        m_rows->setCurrentItem(m_rows->topLevelItem(0));
    tickedChanged();
    m_search->setFocus();
}

// Shrinks the minimum sizes before the window itself, since resize() cannot go below them. The
// list gives up the missing height.
void FieldChooserDialog::fitWithinScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    // The window manager's title bar and borders, in this window's pixels.
    const int frame = qCeil(kFramePixels / devicePixelRatioF());
    // At a pixel ratio of 1.5 the frame is 40 / 1.5, rounded up to 27, so an available area of
    // 1280 by 680 leaves room for 1253 by 626.
    const QSize room = screen->availableGeometry().size() - QSize(frame, 2 * frame);
    const int over = minimumSizeHint().height() - room.height();
    if (over > 0) {
        const int oneRow = m_rows->header()->sizeHint().height()
            + (m_rows->topLevelItemCount() > 0 ? m_rows->sizeHintForRow(0) : fontMetrics().height()) + 2 * m_rows->frameWidth();
        // The list loses just the excess, but keeps its header and one row however small the
        // screen is.
        m_rows->setMinimumHeight(std::max(oneRow, m_rows->minimumHeight() - over));
    }
    setMinimumWidth(std::min(minimumWidth(), room.width()));
    // The minimum is applied last, so it wins over the room when the two conflict.
    resize(size().boundedTo(room).expandedTo(minimumSizeHint()));
}

bool FieldChooserDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the search box moves to the rows it left shown, rather than pressing OK.
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_rows->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FieldChooserDialog::tickedChanged()
{
    // OK with nothing ticked would leave a filter that keeps no field.
    m_ok->setEnabled(!chosenNames().isEmpty());
}

// Hidden rows count too, so a search never drops a tick. The names come in the list's current
// order, which setOrder() changes.
QStringList FieldChooserDialog::chosenNames() const
{
    QStringList names;
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_rows->topLevelItem(i);
        if (row->checkState(NameColumn) == Qt::Checked)
            names.append(row->text(NameColumn));
    }
    return names;
}

void FieldChooserDialog::setOrder(Order order)
{
    // When called with an order the box does not show, this re-enters setOrder() through
    // currentIndexChanged. The nested call finds the index already equal and goes no deeper; the
    // outer one then sorts again to the same result.
    if (m_order->currentIndex() != int(order))
        m_order->setCurrentIndex(int(order));
    QTreeWidgetItem* current = m_rows->currentItem();
    QList<QTreeWidgetItem*> rows;
    // Taking a row out does not delete it, so until addTopLevelItems() the local list alone holds
    // the rows. They must be the same objects afterwards, as CheckList keys its interfaces and
    // ticks by their pointers.
    while (m_rows->topLevelItemCount() > 0)
        rows.append(m_rows->takeTopLevelItem(0));
    const auto seen = [](const QTreeWidgetItem* row) { return row->data(NameColumn, kSeenRole).toInt(); };
    // The place first seen differs for every row and settles ties: counts of 3, 7 and 3 come out
    // as 7, the earlier 3, the later 3.
    std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        if (order == ByName) {
            const int c = a->text(NameColumn).compare(b->text(NameColumn), Qt::CaseInsensitive);
            return c != 0 ? c < 0 : seen(a) < seen(b);
        }
        if (order == ByCount) {
            const int fa = a->data(NameColumn, kFilesRole).toInt();
            const int fb = b->data(NameColumn, kFilesRole).toInt();
            return fa != fb ? fa > fb : seen(a) < seen(b);
        }
        return seen(a) < seen(b);
    });
    m_rows->addTopLevelItems(rows);
    m_rows->setCurrentItem(current);
    // Hiding belongs to the view and is lost when a row is taken out, so the search is applied
    // anew. The current row is restored first, letting narrow() replace it if it is hidden.
    narrow(m_search->text());
}

// A row stays if its name or its example contains the text, whatever the case: "rock" keeps a
// field "Genre" with the example "Rock". An empty text shows all rows.
void FieldChooserDialog::narrow(const QString& text)
{
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_rows->topLevelItem(i);
        row->setHidden(!text.isEmpty() && !row->text(NameColumn).contains(text, Qt::CaseInsensitive)
            && !row->text(ExampleColumn).contains(text, Qt::CaseInsensitive));
    }
    // The row in hand is always one that is shown: Space ticks what the eye sees.
    QTreeWidgetItem* current = m_rows->currentItem();
    if (!current || current->isHidden()) {
        QTreeWidgetItem* first = nullptr;
        for (int i = 0; i < m_rows->topLevelItemCount() && !first; ++i) {
            if (!m_rows->topLevelItem(i)->isHidden())
                first = m_rows->topLevelItem(i);
        }
        // Null when no row matches, leaving no current row; the next search that shows one makes
        // the first of them current.
        m_rows->setCurrentItem(first);
    }
}

} // namespace corvane
