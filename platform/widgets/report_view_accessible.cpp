/*
 * Presents a ReportView to assistive technology as a table of cells. Table columns are numbered as
 * they appear on screen, hidden ones left out, and logicalColumn and tableColumn translate between
 * these numbers and the model's columns. Cells are created when first asked for, registered with
 * QAccessible and remembered by model index in m_cells, so a repeated request gets the same
 * object. A change in the model's rows or the end of the table discards them through forgetCells.
 */
#include "platform/widgets/report_view_accessible.h"

#include "platform/widgets/report_view.h"

#include <QHeaderView>
#include <QWindow>

#include <algorithm>
#include <climits>

namespace platform {

namespace {

// One cell, holding no text or position of its own: it asks the model and the view each time. Both
// references notice when their target goes, so a cell that a client still holds after its row or
// view is gone reports itself invalid.
class Cell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    Cell(ReportView *view, const QModelIndex &index) : m_view(view), m_index(index) {}

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    // Finds the table through the view rather than keeping a pointer to it. indexOfChild relies on
    // this giving the very object that made the cell.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return m_index.data(Qt::DisplayRole).toString();
        if (t == QAccessible::Description)
            return m_index.data(Qt::ToolTipRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    // In screen coordinates, as accessibility clients expect, while visualRect works in those of
    // the viewport.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect place = m_view->visualRect(m_index);
        return place.translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.selectable = state.focusable = true;
        state.selected = isSelected();
        state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        // True for a cell scrolled out of view and also for one in a hidden column, whose
        // rectangle is empty and intersects nothing.
        state.invisible = !m_view->viewport()->rect().intersects(m_view->visualRect(m_index));
        state.editable = (m_index.flags() & Qt::ItemIsEditable) != 0;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the cell interface is the second base and lies at another address than
        // the object, and a void pointer cannot be adjusted later.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }

    bool isSelected() const override { return isValid() && m_view->selectionModel()->isSelected(m_index); }
    // No header cells are offered; a column's title comes from the table's columnDescription.
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    // The column's number among those shown, or -1 when it is hidden or the cell is no longer
    // valid.
    int columnIndex() const override
    {
        const auto *table = static_cast<ReportViewAccessible *>(parent());
        return isValid() ? table->tableColumn(m_index.column()) : -1;
    }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<ReportView> m_view;
    QPersistentModelIndex m_index;
};

} // namespace

ReportViewAccessible::ReportViewAccessible(ReportView *view) : QAccessibleWidget(view, QAccessible::Table) {}

// The cells are in QAccessible's registry, not owned by this object, so they would remain there
// after it.
ReportViewAccessible::~ReportViewAccessible()
{
    forgetCells();
}

QAccessibleInterface *ReportViewAccessible::create(const QString &className, QObject *object)
{
    auto *view = qobject_cast<ReportView *>(object);
    // Qt tries an object's class names one after another up the inheritance chain. Answering to
    // ReportView's own name alone also serves derived views, once the search reaches it, and
    // leaves other names to other factories.
    if (!view || className != QLatin1String(ReportView::staticMetaObject.className()))
        return nullptr;
    return new ReportViewAccessible(view);
}

ReportView *ReportViewAccessible::view() const
{
    // The constructor accepts nothing but a ReportView, so the cast needs no check.
    return static_cast<ReportView *>(widget());
}

void *ReportViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State ReportViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiSelectable = view()->selectionMode() == QAbstractItemView::MultiSelection;
    state.extSelectable = view()->selectionMode() == QAbstractItemView::ExtendedSelection;
    return state;
}

// Turns a table column into the model's. With sections 0, 2, 1 on screen and 2 hidden, table
// column 1 is logical column 1. A number below 0 or past the last shown column gives -1.
int ReportViewAccessible::logicalColumn(int column) const
{
    const QHeaderView *header = view()->header();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // The countdown runs for shown sections only, because && skips it for hidden ones.
        if (!header->isSectionHidden(logical) && column-- == 0)
            return logical;
    }
    return -1;
}

// The reverse of logicalColumn: counts the shown sections to the left of this one. In the same
// example logical column 1 is third on screen with one shown section before it, so the result is
// 1.
int ReportViewAccessible::tableColumn(int logical) const
{
    const QHeaderView *header = view()->header();
    if (header->isSectionHidden(logical))
        return -1;
    int column = 0;
    for (int visual = 0; visual < header->visualIndex(logical); ++visual)
        column += header->isSectionHidden(header->logicalIndex(visual)) ? 0 : 1;
    return column;
}

int ReportViewAccessible::columnCount() const
{
    return view()->header()->count() - view()->header()->hiddenSectionCount();
}

int ReportViewAccessible::rowCount() const
{
    return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0;
}

QAccessibleInterface *ReportViewAccessible::cellAt(int row, int column) const
{
    const int logical = logicalColumn(column);
    if (row < 0 || row >= rowCount() || logical < 0)
        return nullptr;
    const QModelIndex index = view()->model()->index(row, logical, view()->rootIndex());
    // Returning the registered cell keeps its identity stable for clients and avoids a second
    // registration for the same index.
    if (const auto it = m_cells.constFind(index); it != m_cells.cend())
        return QAccessible::accessibleInterface(*it);
    auto *cell = new Cell(view(), index);
    // The registry takes ownership of the cell; the id kept here is what forgetCells deletes it
    // by.
    m_cells.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int ReportViewAccessible::childCount() const
{
    // Multiplied in 64 bits and capped: 500 million rows of 5 columns would be 2.5 billion
    // children, more than an int holds.
    return int(qMin<qint64>(qint64(rowCount()) * columnCount(), INT_MAX));
}

// Children are numbered along the rows: with 4 shown columns, child 9 is row 2, column 1. The test
// for columns also prevents a division by zero when all are hidden.
QAccessibleInterface *ReportViewAccessible::child(int index) const
{
    const int columns = columnCount();
    return index >= 0 && columns > 0 ? cellAt(index / columns, index % columns) : nullptr;
}

int ReportViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // The lookup of the cell interface is not const in Qt, although nothing is changed here.
    QAccessibleInterface *inner = const_cast<QAccessibleInterface *>(child);
    const QAccessibleTableCellInterface *cell = inner ? inner->tableCellInterface() : nullptr;
    // Turns away null, objects that are not cells and cells of another table. For the rest this
    // reverses child(): row 2, column 1 of 4 gives 9.
    if (!cell || cell->table() != this)
        return -1;
    return cell->rowIndex() * columnCount() + cell->columnIndex();
}

QAccessibleInterface *ReportViewAccessible::childAt(int x, int y) const
{
    // The point comes in screen coordinates, whereas indexAt expects those of the viewport. Space
    // below the last row or beyond the last column gives null.
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? cellAt(index.row(), tableColumn(index.column())) : nullptr;
}

int ReportViewAccessible::selectedCellCount() const
{
    // Holds because rows are selected whole; hidden columns are not counted, in line with
    // selectedCells.
    return selectedRowCount() * columnCount();
}

QList<QAccessibleInterface *> ReportViewAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    // Makes and registers a cell for each shown column of each selected row, so a large selection
    // is costly here, unlike in selectedCellCount.
    for (const int row : selectedRows())
        for (int column = 0; column < columnCount(); ++column)
            cells.append(cellAt(row, column));
    return cells;
}

QString ReportViewAccessible::columnDescription(int column) const
{
    return view()->model()->headerData(logicalColumn(column), Qt::Horizontal).toString();
}

int ReportViewAccessible::selectedRowCount() const
{
    return int(view()->selectionModel()->selectedRows().size());
}

QList<int> ReportViewAccessible::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : view()->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model lists rows by its ranges, which need not be in row order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool ReportViewAccessible::isRowSelected(int row) const
{
    return view()->selectionModel()->isRowSelected(row, view()->rootIndex());
}

bool ReportViewAccessible::selectRow(int row)
{
    const QModelIndex index = view()->model()->index(row, 0, view()->rootIndex());
    // Refuses a row for which the model gives no index, and a view that allows no selection.
    if (!index.isValid() || view()->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    const bool single = view()->selectionMode() == QAbstractItemView::SingleSelection;
    // In single selection the new row replaces the old one; in the other modes it joins those
    // already selected. The Rows flag extends it to the whole row.
    view()->selectionModel()->select(index, (single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select)
                                                | QItemSelectionModel::Rows);
    return true;
}

bool ReportViewAccessible::unselectRow(int row)
{
    const QModelIndex index = view()->model()->index(row, 0, view()->rootIndex());
    if (!index.isValid())
        return false;
    view()->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

void ReportViewAccessible::modelChange(QAccessibleTableModelChangeEvent *)
{
    // Rows came, went or moved: the cells are made again as asked for.
    forgetCells();
}

// Deletes the cells themselves, so a pointer obtained from cellAt or child must not be used after
// this. The ids are cleared last, as they are needed to find the cells.
void ReportViewAccessible::forgetCells()
{
    for (const QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
}

} // namespace platform
