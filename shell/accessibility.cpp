#include "shell/accessibility.h"

#include "shell/controllist.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QWindow>

namespace corvane {

namespace {

// The names of controls whose caption does not say what they do, or that have none.
struct SpokenName {
    const char* objectName;
    const char* name;
};
constexpr SpokenName kSpokenNames[] = {
    { objectName::fileList, "File(s) to read" },
    { objectName::outputFolderButton, "Choose output folder" },
    { objectName::outputFolderEdit, "Save Results To This Folder" },
    { objectName::filterEdit, "Filter fields, separated by commas" },
};

// One row of a check list: a check box whose action ticks it.
class CheckRow : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CheckRow(QTreeWidget* tree, QTreeWidgetItem* item)
        : m_tree(tree)
        , m_item(item)
    {
    }

    bool isValid() const override { return m_tree && m_item; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_tree ? m_tree->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_tree.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    void setText(QAccessible::Text, const QString&) override { }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        if (kind == QAccessible::Name)
            return m_item->text(0);
        if (kind == QAccessible::Description) {
            QStringList parts;
            for (int column = 1; column < m_tree->columnCount(); ++column) {
                if (!m_item->text(column).isEmpty())
                    parts.append(m_tree->headerItem()->text(column) + QStringLiteral(": ") + m_item->text(column));
            }
            return parts.join(QStringLiteral("; "));
        }
        return {};
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect shown = m_tree->visualItemRect(m_item);
        return QRect(m_tree->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.checkable = true;
        state.checked = m_item->checkState(0) == Qt::Checked;
        state.focusable = true;
        state.focused = m_tree->hasFocus() && m_tree->currentItem() == m_item;
        state.selectable = true;
        state.selected = m_item->isSelected();
        state.invisible = m_item->isHidden();
        state.disabled = !m_tree->isEnabled();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return { toggleAction() }; }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        return action == toggleAction() ? QStringList { QStringLiteral("Space") } : QStringList();
    }
    void doAction(const QString& action) override
    {
        if (action != toggleAction() || !isValid() || !m_tree->isEnabled())
            return;
        m_item->setCheckState(0, m_item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

private:
    QPointer<QTreeWidget> m_tree;
    QTreeWidgetItem* m_item;
};

// A tree's rows as a list of check boxes: their interfaces, made once each, and the
// events of their ticks and focus.
class CheckList : public QObject {
public:
    explicit CheckList(QTreeWidget* tree)
        : QObject(tree)
        , m_tree(tree)
    {
        setObjectName(QStringLiteral("corvane-check-list"));
        // A tick is told when the box's state changes while the list is shown; the other
        // changes of a row (its texts and data, as the rows are made) are not.
        connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
            if (column != 0)
                return;
            const Qt::CheckState now = item->checkState(0);
            const auto known = m_ticks.constFind(item);
            const bool changed = known != m_ticks.constEnd() && *known != now;
            m_ticks.insert(item, now);
            if (!changed || !m_tree->isVisible())
                return;
            QAccessible::State state;
            state.checked = true;
            QAccessibleStateChangeEvent event(row(item), state);
            QAccessible::updateAccessibility(&event);
        });
        connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
            if (m_tree->hasFocus())
                tellFocus(item);
        });
        tree->installEventFilter(this);
    }
    ~CheckList() override
    {
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAccessibleInterface* row(QTreeWidgetItem* item)
    {
        if (!item)
            return nullptr;
        auto known = m_ids.constFind(item);
        if (known == m_ids.constEnd())
            known = m_ids.insert(item, QAccessible::registerAccessibleInterface(new CheckRow(m_tree, item)));
        return QAccessible::accessibleInterface(*known);
    }

    QTreeWidget* tree() const { return m_tree; }

protected:
    // The list taking the focus gives it to its current row.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_tree && event->type() == QEvent::FocusIn)
            tellFocus(m_tree->currentItem());
        return QObject::eventFilter(watched, event);
    }

private:
    void tellFocus(QTreeWidgetItem* item)
    {
        if (!item)
            return;
        QAccessibleEvent event(row(item), QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }

    QTreeWidget* m_tree;
    QHash<QTreeWidgetItem*, QAccessible::Id> m_ids;
    QHash<QTreeWidgetItem*, Qt::CheckState> m_ticks;
};

CheckList* checkListOf(QObject* object)
{
    return object ? object->findChild<CheckList*>(QStringLiteral("corvane-check-list"), Qt::FindDirectChildrenOnly) : nullptr;
}

// The tree of a check list: a list whose children are its rows.
class CheckListView : public QAccessibleWidget {
public:
    CheckListView(QTreeWidget* tree, CheckList* rows)
        : QAccessibleWidget(tree, QAccessible::List)
        , m_rows(rows)
    {
    }

    int childCount() const override { return m_rows->tree()->topLevelItemCount(); }
    QAccessibleInterface* child(int index) const override { return m_rows->row(m_rows->tree()->topLevelItem(index)); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QTreeWidget* tree = m_rows->tree();
        return m_rows->row(tree->itemAt(tree->viewport()->mapFromGlobal(QPoint(x, y))));
    }
    QAccessibleInterface* focusChild() const override
    {
        QTreeWidget* tree = m_rows->tree();
        return tree->hasFocus() ? m_rows->row(tree->currentItem()) : nullptr;
    }

private:
    CheckList* m_rows;
};

QAccessibleInterface* interfaceFor(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // The main window is a window (a frame), not a pane of another.
    if (widget->isWindow() && widget->objectName() == QLatin1String(objectName::window))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (auto* tree = qobject_cast<QTreeWidget*>(widget); tree && checkListOf(tree))
        return new CheckListView(tree, checkListOf(tree));
    return nullptr;
}

// Qt's item views tell the focus and the selection of a cell by its index among all the
// cells (row times columns, plus column): of a check list, whose children are its rows,
// those would name other rows, or none. Its rows' focus is told by CheckList; the view's
// own events of its cells are not passed on to the accessibility bus.
bool isCellEventOfCheckList(const QAccessibleEvent* event)
{
    switch (event->type()) {
    case QAccessible::Focus:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::SelectionWithin:
        break;
    default:
        return false;
    }
    return event->object() && event->child() >= 0 && checkListOf(event->object());
}

void passOnAccessibilityUpdate(QAccessibleEvent* event)
{
    if (isCellEventOfCheckList(event))
        return;
    // Passed on as without a handler of ours: to the platform's accessibility bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(passOnAccessibilityUpdate);
}

void installInterfaces()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(interfaceFor);
        QAccessible::installUpdateHandler(passOnAccessibilityUpdate);
        installed = true;
    }
}

} // namespace

void makeWindowAccessible(QWidget* window)
{
    installInterfaces();
    for (const SpokenName& spoken : kSpokenNames) {
        if (auto* control = window->findChild<QWidget*>(QLatin1String(spoken.objectName)))
            control->setAccessibleName(QString::fromUtf8(spoken.name));
    }
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->toolTip().isEmpty() && control->accessibleDescription().isEmpty())
            control->setAccessibleDescription(control->toolTip());
    }
    // Return and Enter press the button in hand, as they do in a dialog.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->setAutoDefault(true);
}

void makeCheckListAccessible(QTreeWidget* rows)
{
    installInterfaces();
    new CheckList(rows);
    // An interface made for the tree before it became a check list goes.
    if (QAccessible::isActive()) {
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(rows))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace corvane
