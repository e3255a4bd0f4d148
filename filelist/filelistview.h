#pragma once

#include <QCursor>
#include <QPointer>
#include <QTreeWidget>

#include <functional>

namespace corvane {

/// m_fileList: the input files of the next run, one entry per path, in run order.
/// Entries are appended, never sorted; duplicates are kept.
class FileListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    /// Appends one entry.
    void addEntry(const QString& path);
    /// Appends entries in order, in one go.
    void addEntries(const QStringList& paths);
    int count() const { return topLevelItemCount(); }
    /// The text of entry `index` (1-based).
    QString entryText(int index) const;
    /// Removes entry `index` (1-based).
    void removeEntry(int index);
    /// True when some entry's text equals the path exactly.
    bool isInList(const QString& path) const;
    QStringList entries() const;

    /// Decides whether the window is busy (the hourglass shows): removing and clearing
    /// do nothing then.
    void setBusyTest(std::function<bool()> busy) { m_busy = std::move(busy); }
    /// Called on every mouse move over the list: the window-wide pointer reset.
    void setPointerReset(std::function<void()> reset) { m_pointerReset = std::move(reset); }
    /// The pointer shown while an entry is being moved (drag.ico).
    void setDragCursorFile(const QString& path) { m_dragCursorFile = path; }
    /// Where the pointer is on the screen; tests replace it.
    void setCursorPosition(std::function<QPoint()> position) { m_cursorPosition = std::move(position); }

    /// "Clear List" without the busy test.
    void clearEntries() { clear(); }
    bool isBusy() const { return m_busy && m_busy(); }
    QTreeWidgetItem* dragItem() const;

signals:
    /// Files or folders dropped on the list, in drop order.
    void pathsDropped(const QStringList& paths);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void removeSelected();
    void itemClicked(QTreeWidgetItem* item);
    void moveOver(const QPoint& position);

    std::function<bool()> m_busy;
    std::function<void()> m_pointerReset;
    std::function<QPoint()> m_cursorPosition;
    QString m_dragCursorFile;
    bool m_listMouseDown = false;
    QTreeWidgetItem* m_dragItem = nullptr;
};

} // namespace corvane
