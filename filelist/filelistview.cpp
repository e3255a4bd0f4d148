#include "filelist/filelistview.h"

#include "engine/base/localtext.h"
#include "engine/base/paths.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

namespace corvane {

FileListView::FileListView(QWidget* parent)
    : QTreeWidget(parent)
    , m_cursorPosition([] { return QCursor::pos(); })
{
    setColumnCount(1);
    setHeaderLabels({ QString() });
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    setMouseTracking(true);
    connect(this, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item) { itemClicked(item); });
}

namespace {

// An entry shows its path readably and keeps the path itself, bytes that are not UTF-8
// included, for the run.
// Only a path that shows otherwise than it is keeps its own copy.
void setPath(QTreeWidgetItem* item, const QString& path)
{
    const bool escaped = holdsByteEscapes(path);
    item->setText(0, escaped ? displayText(path) : path);
    if (escaped || item->data(0, Qt::UserRole).isValid())
        item->setData(0, Qt::UserRole, escaped ? QVariant(path) : QVariant());
}

QTreeWidgetItem* newEntry(const QString& path)
{
    auto* item = new QTreeWidgetItem(QStringList { path });
    if (holdsByteEscapes(path)) {
        item->setText(0, displayText(path));
        item->setData(0, Qt::UserRole, path);
    }
    return item;
}

QString pathOf(const QTreeWidgetItem* item)
{
    const QVariant kept = item->data(0, Qt::UserRole);
    return kept.isValid() ? kept.toString() : item->text(0);
}

} // namespace

void FileListView::addEntry(const QString& path)
{
    addTopLevelItem(newEntry(path));
}

void FileListView::addEntries(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QList<QTreeWidgetItem*> items;
    items.reserve(paths.size());
    for (const QString& path : paths)
        items.append(newEntry(path));
    addTopLevelItems(items);
}

QString FileListView::entryText(int index) const
{
    const QTreeWidgetItem* item = topLevelItem(index - 1);
    return item ? pathOf(item) : QString();
}

void FileListView::removeEntry(int index)
{
    QTreeWidgetItem* item = topLevelItem(index - 1);
    if (item == m_dragItem)
        m_dragItem = nullptr;
    delete item;
}

bool FileListView::isInList(const QString& path) const
{
    bool found = false;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (pathOf(topLevelItem(i)) == path)
            found = true;
    }
    return found;
}

QStringList FileListView::entries() const
{
    QStringList out;
    out.reserve(topLevelItemCount());
    for (int i = 0; i < topLevelItemCount(); ++i)
        out.append(pathOf(topLevelItem(i)));
    return out;
}

QTreeWidgetItem* FileListView::dragItem() const
{
    // An entry removed since it was picked up counts as none.
    if (m_dragItem && indexOfTopLevelItem(m_dragItem) >= 0)
        return m_dragItem;
    return nullptr;
}

void FileListView::removeSelected()
{
    if (isBusy() || count() == 0)
        return;
    QTreeWidgetItem* selected = currentItem();
    if (!selected || !selected->isSelected())
        return;
    removeEntry(indexOfTopLevelItem(selected) + 1);
}

void FileListView::focusInEvent(QFocusEvent* event)
{
    // Keyboard focus shows on an entry: the first, when none is current yet (nothing is
    // selected by it).
    if (!currentIndex().isValid() && topLevelItemCount() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    QTreeWidget::focusInEvent(event);
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        removeSelected();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The entry under the pointer plays no part: the selected entry goes.
    removeSelected();
    event->accept();
}

void FileListView::mousePressEvent(QMouseEvent* event)
{
    m_listMouseDown = true;
    // A press on the blank area below the entries keeps the selection: it is the first
    // half of the double-click that removes the selected entry.
    if (!itemAt(event->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void FileListView::itemClicked(QTreeWidgetItem* item)
{
    const QPixmap picture(m_dragCursorFile);
    if (!m_dragCursorFile.isEmpty() && !picture.isNull())
        viewport()->setCursor(QCursor(picture, picture.width() / 2, picture.height() / 2));
    m_dragItem = item;
}

void FileListView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pointerReset)
        m_pointerReset();
    if (m_listMouseDown)
        moveOver(event->position().toPoint());
    event->accept();
}

void FileListView::moveOver(const QPoint& position)
{
    QTreeWidgetItem* hovered = itemAt(position);
    QTreeWidgetItem* dragged = dragItem();
    if (!hovered || !dragged || pathOf(hovered) == pathOf(dragged))
        return;
    const QString moving = pathOf(dragged);
    setPath(dragged, pathOf(hovered));
    setPath(hovered, moving);
    setCurrentItem(hovered);
    m_dragItem = hovered;

    const int index = indexOfTopLevelItem(hovered) + 1;
    const int y = m_cursorPosition().y();
    if (y < 305 && index >= 2)
        scrollToItem(topLevelItem(index - 2));
    else if (y > 364 && count() >= index + 1)
        scrollToItem(topLevelItem(index));
}

void FileListView::mouseReleaseEvent(QMouseEvent* event)
{
    m_listMouseDown = false;
    viewport()->setCursor(Qt::ArrowCursor);
    QTreeWidget::mouseReleaseEvent(event);
}

namespace {

// The path of a local file URL, its bytes kept: toLocalFile() would turn an escaped
// byte that is not UTF-8 into U+FFFD. A folder URL may end in "/"; the path does not.
QString localPathOf(const QUrl& url)
{
    return withoutTrailingSeparators(pathFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())));
}

bool offersFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace

void FileListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (offersFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (offersFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dropEvent(QDropEvent* event)
{
    if (!offersFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(localPathOf(url));
    }
    event->acceptProposedAction();
    emit pathsDropped(paths);
}

} // namespace corvane
