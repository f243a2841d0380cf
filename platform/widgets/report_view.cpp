/*
 * Shows a flat table in which a row's place is computed from its index and one shared row height.
 * The vertical scroll bar's value is the first row shown, while the horizontal one holds a pixel
 * offset that scrollContentsBy passes on to the header. The header keeps the columns' widths,
 * order and visibility, and its signals lead back to updateGeometries, which sets the scroll
 * ranges. Painting, hit testing and selection derive from firstRow, rowHeight and the header's
 * positions. The cached row height has to be zeroed when what it was measured from changes, and
 * before updateGeometries, which counts the page with it.
 */
#include "platform/widgets/report_view.h"

#include "platform/widgets/report_view_accessible.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <climits>

namespace platform {

namespace {

// Narrows a 64-bit pixel position to int. Stopping at half the int range leaves room for a caller
// to add a height or an offset without overflow. At 20 pixels a row, row 200,000,000 lies at
// 4,000,000,000, which becomes 1,073,741,823.
int clampedInt(qint64 value)
{
    return int(std::clamp<qint64>(value, INT_MIN / 2, INT_MAX / 2));
}

} // namespace

ReportView::ReportView(QWidget *parent) : QAbstractItemView(parent), m_header(new QHeaderView(Qt::Horizontal, this))
{
    // The static initialiser runs once per process, so further views do not install the factory
    // again. installFactory returns nothing, hence the comma expression that yields true.
    static const bool readable = (QAccessible::installFactory(ReportViewAccessible::create), true);
    Q_UNUSED(readable);
    m_header->setSectionsMovable(true);
    m_header->setFirstSectionMovable(false);
    m_header->setStretchLastSection(true);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSelectionBehavior(SelectRows);
    setHorizontalScrollMode(ScrollPerPixel);
    // A changed column moves the cells to its right and may change the horizontal range, so both
    // the layout and the whole viewport are renewed.
    const auto columnsChanged = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(m_header, &QHeaderView::sectionResized, this, columnsChanged);
    connect(m_header, &QHeaderView::sectionMoved, this, columnsChanged);
    connect(m_header, &QHeaderView::sectionCountChanged, this, columnsChanged);
    connect(m_header, &QHeaderView::geometriesChanged, this, &ReportView::updateGeometries);
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, &ReportView::fitColumn);
}

void ReportView::setModel(QAbstractItemModel *model)
{
    // Without this, the previous model would go on calling rowsRemoved, and setting the same model
    // twice would connect it twice. On the first call the connection is empty and nothing happens.
    disconnect(m_rowsRemoved);
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
    m_rowHeight = 0;
    // The base class offers no virtual for rows already removed, just one for rows about to be,
    // when rowCount still has the old value.
    if (model)
        m_rowsRemoved = connect(model, &QAbstractItemModel::rowsRemoved, this, &ReportView::rowsRemoved);
    updateGeometries();
}

// Columns are logical here and in the three methods below, so they keep their meaning when the
// user moves a section. The header holds the values.
int ReportView::columnWidth(int column) const
{
    return m_header->sectionSize(column);
}

// The header answers with sectionResized, which brings the layout and the repaint.
void ReportView::setColumnWidth(int column, int width)
{
    m_header->resizeSection(column, width);
}

bool ReportView::isColumnHidden(int column) const
{
    return m_header->isSectionHidden(column);
}

void ReportView::setColumnHidden(int column, bool hide)
{
    m_header->setSectionHidden(column, hide);
}

int ReportView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// Measures on first use and caches the result until something sets it back to 0. The tallest shown
// cell of row 0 decides for the whole table, so a later row that needs more height does not get
// it.
int ReportView::rowHeight() const
{
    if (m_rowHeight > 0)
        return m_rowHeight;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int height = 0;
    if (rowCount() > 0) {
        for (int column = 0; column < m_header->count(); ++column) {
            if (m_header->isSectionHidden(column))
                continue;
            const QModelIndex index = model()->index(0, column, rootIndex());
            height = std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height());
        }
    }
    // Reached without rows, and also when no shown column gave a height, as when the columns are
    // all hidden. The style then measures a one-line item.
    if (height <= 0) {
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral("X");
        height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
    }
    // At least 1, because pageRows, rowAt and the painting divide by it.
    return m_rowHeight = std::max(height, 1);
}

// The vertical bar counts rows, not pixels, as updateGeometries sets its range.
int ReportView::firstRow() const
{
    return verticalScrollBar()->value();
}

// A partly visible last row is left out: 105 pixels at 20 a row give 5. The minimum of 1 keeps
// paging moving in a viewport lower than one row.
int ReportView::pageRows() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

int ReportView::rowAt(int y) const
{
    const int height = rowHeight();
    // Division in C++ rounds toward zero, so a negative y needs its own form to round down. At
    // height 20, y = -1 gives -20 / 20 = -1, the row just above the view, where plain division
    // would give 0.
    const qint64 row = firstRow() + (y >= 0 ? y / height : (qint64(y) - height + 1) / height);
    return row >= 0 && row < rowCount() ? int(row) : -1;
}

QRect ReportView::visualRect(const QModelIndex &index) const
{
    // An empty rectangle stands for an index that has no place here: another model's, one under
    // another parent, or one in a hidden column.
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || isIndexHidden(index))
        return {};
    // The row distance is multiplied in 64 bits, as the index may lie far outside the view. With
    // first row 10 and height 20, row 13 starts at y = 60 and row 8 at y = -40.
    return QRect(m_header->sectionViewportPosition(index.column()),
                 clampedInt(qint64(index.row() - firstRow()) * rowHeight()), m_header->sectionSize(index.column()),
                 rowHeight());
}

void ReportView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    const int row = index.row(), first = firstRow(), page = pageRows();
    switch (hint) {
    case EnsureVisible:
        // Scrolls as little as needed. With first row 10 and 5 rows to a page, row 17 sets the bar
        // to 13, which shows rows 13 to 17.
        if (row < first)
            verticalScrollBar()->setValue(row);
        else if (row >= first + page)
            verticalScrollBar()->setValue(row - page + 1);
        break;
    case PositionAtTop:
        verticalScrollBar()->setValue(row);
        break;
    case PositionAtBottom:
        // May go below 0 for an early row; the scroll bar confines the value to its range.
        verticalScrollBar()->setValue(row - page + 1);
        break;
    case PositionAtCenter:
        // With 5 rows to a page, row 20 sets the bar to 18 and has two rows on either side.
        verticalScrollBar()->setValue(row - (page - 1) / 2);
        break;
    }
    // A hidden column has no place to scroll across to, but the vertical part above has been done
    // by then.
    if (isIndexHidden(index))
        return;
    // Across: the cell into view, from its left edge when it is wider than the view.
    const int left = m_header->sectionPosition(index.column()), width = m_header->sectionSize(index.column());
    // With offset 100 and room 300, a cell at 350 of width 80 ends at 430, past the right edge at
    // 400, so the bar goes to 350 + 80 - 300 = 130.
    const int offset = m_header->offset(), room = viewport()->width();
    if (hint == PositionAtCenter)
        horizontalScrollBar()->setValue(left - (room - width) / 2);
    else if (left < offset || width > room)
        horizontalScrollBar()->setValue(left);
    else if (left + width > offset + room)
        horizontalScrollBar()->setValue(left + width - room);
}

QModelIndex ReportView::indexAt(const QPoint &point) const
{
    // The header takes moved sections and the horizontal offset into account, and gives -1 beyond
    // its last section.
    const int row = rowAt(point.y()), column = m_header->logicalIndexAt(point.x());
    if (row < 0 || column < 0)
        return {};
    return model()->index(row, column, rootIndex());
}

QModelIndex ReportView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0 || m_header->count() == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current cell any key leads to the first row, in the first column shown on screen.
    // If no column is shown, the result is an invalid index.
    if (!current.isValid()) {
        int visual = 0;
        while (visual < m_header->count() && m_header->isSectionHidden(m_header->logicalIndex(visual)))
            ++visual;
        return visual < m_header->count() ? model()->index(0, m_header->logicalIndex(visual), rootIndex())
                                          : QModelIndex();
    }
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= pageRows();
        break;
    case MovePageDown:
        row += pageRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight: {
        QScrollBar *bar = horizontalScrollBar();
        // Left and Right move the view and leave the current index as it was, so the selection
        // does not follow.
        bar->setValue(bar->value() + (cursorAction == MoveLeft ? -bar->singleStep() : bar->singleStep()));
        return current;
    }
    }
    // Moves past either end stop there: with 100 rows and a page of 20, Page Down from row 90 aims
    // at 110 and lands on 99. The column is kept.
    return model()->index(std::clamp(row, 0, rows - 1), current.column(), rootIndex());
}

int ReportView::horizontalOffset() const
{
    return m_header->offset();
}

// Callers expect pixels, while the bar holds a row number.
int ReportView::verticalOffset() const
{
    return clampedInt(qint64(firstRow()) * rowHeight());
}

// Hiding is by column; rows have no hidden state.
bool ReportView::isIndexHidden(const QModelIndex &index) const
{
    return m_header->isSectionHidden(index.column());
}

void ReportView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = rowCount();
    if (!selectionModel() || rows == 0)
        return;
    // The rows the rectangle spans, whatever columns it covers.
    const QRect area = rect.normalized();
    const int height = rowHeight();
    // The same rounding down as in rowAt, but without its -1 for rows that do not exist, so that a
    // rectangle reaching past the table can still be cut to its rows.
    const qint64 top = firstRow() + (area.top() >= 0 ? area.top() / height : (qint64(area.top()) - height + 1) / height);
    const qint64 bottom = firstRow() + (area.bottom() >= 0 ? area.bottom() / height
                                                           : (qint64(area.bottom()) - height + 1) / height);
    // The rectangle touches no row, for instance after a click below the last one. A command that
    // clears still has to take effect; clear() drops the current index along with the selection.
    if (bottom < 0 || top >= rows) {
        if (command & QItemSelectionModel::Clear)
            selectionModel()->clear();
        return;
    }
    // The range runs from the first to the last logical column, hidden ones included, so that rows
    // are selected whole. With first row 10 and height 20, a rectangle from y = 30 to 70 gives
    // rows 11 to 13.
    const QModelIndex first = model()->index(int(std::max<qint64>(top, 0)), 0, rootIndex());
    const QModelIndex last = model()->index(int(std::min<qint64>(bottom, rows - 1)), m_header->count() - 1, rootIndex());
    selectionModel()->select(QItemSelection(first, last), command);
}

QRegion ReportView::visualRegionForSelection(const QItemSelection &selection) const
{
    // The last row is one past the whole rows of the page, to take in a row cut off at the bottom
    // edge.
    const int first = firstRow(), last = first + pageRows(), height = rowHeight(), width = viewport()->width();
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        // Cutting each range to the rows in view keeps the region small and its pixel values
        // within int, however many rows are selected.
        const int top = std::max(range.top(), first), bottom = std::min(range.bottom(), last);
        if (top <= bottom)
            region += QRect(0, (top - first) * height, width, (bottom - top + 1) * height);
    }
    return region;
}

void ReportView::paintEvent(QPaintEvent *event)
{
    const int rows = rowCount();
    // Past this point there is a model with at least one row and one shown column.
    if (rows == 0 || m_header->count() == m_header->hiddenSectionCount())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.showDecorationSelected = true; // whole rows are selected, as one
    const QRect area = event->rect();
    const int height = rowHeight(), first = firstRow();
    // Restricts the work to rows the exposed area touches. With first row 10 and height 20, an
    // area from y = 45 to 90 paints rows 12 to 14.
    const int top = first + std::max(0, area.top()) / height;
    const int bottom = std::min(rows - 1, first + std::max(0, area.bottom()) / height);
    // The columns shown, in their order on screen, and the first and last of them.
    std::vector<int> columns;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        if (!m_header->isSectionHidden(m_header->logicalIndex(visual)))
            columns.push_back(m_header->logicalIndex(visual));
    }
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() && current.isValid();
    for (int row = top; row <= bottom; ++row) {
        const int y = (row - first) * height;
        // Selections are of whole rows: one look a row, not one a cell, each walking the
        // selection's ranges.
        const bool rowSelected = selectionModel()->isSelected(model()->index(row, 0, rootIndex()));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int column = columns[i];
            QStyleOptionViewItem cell = option;
            cell.rect = QRect(m_header->sectionViewportPosition(column), y, m_header->sectionSize(column), height);
            // Columns outside the exposed area cost no model or delegate calls.
            if (cell.rect.right() < area.left() || cell.rect.left() > area.right())
                continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            // Follows the order on screen, not the logical one, so that a style can shape the two
            // ends of a row's selection.
            cell.viewItemPosition = columns.size() == 1    ? QStyleOptionViewItem::OnlyOne
                                    : i == 0                 ? QStyleOptionViewItem::Beginning
                                    : i + 1 == columns.size() ? QStyleOptionViewItem::End
                                                             : QStyleOptionViewItem::Middle;
            if (rowSelected)
                cell.state |= QStyle::State_Selected;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                cell.state &= ~QStyle::State_Enabled;
                cell.palette.setCurrentColorGroup(QPalette::Disabled);
            } else if (cell.state & QStyle::State_Enabled) {
                cell.palette.setCurrentColorGroup(cell.state & QStyle::State_Active ? QPalette::Active
                                                                                    : QPalette::Inactive);
            }
            // Uses the row's number in the model, not its place in the view, so the stripes travel
            // with the rows when scrolling.
            cell.features.setFlag(QStyleOptionViewItem::Alternate, alternatingRowColors() && row % 2 == 1);
            // The row panel goes first, as the delegate paints the cell's content over it.
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, cell, index);
        }
        // Drawn after the row's cells, which would otherwise paint over it.
        if (focused && current.row() == row) {
            // One frame around the whole row rather than one around the current cell.
            QStyleOptionFocusRect frame;
            // Copies the part both option types share; the item option itself cannot be assigned
            // to a focus option.
            frame.QStyleOption::operator=(option);
            // Some styles leave the frame out unless this state is set.
            frame.state |= QStyle::State_KeyboardFocusChange;
            const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
            frame.backgroundColor = option.palette.color(group, rowSelected ? QPalette::Highlight : QPalette::Window);
            // Starts left of the viewport when scrolled across, so the frame's ends scroll with
            // the columns. visualRect mirrors it for right-to-left layouts.
            frame.rect = style()->visualRect(layoutDirection(), viewport()->rect(),
                                             QRect(-m_header->offset(), y, m_header->length(), height));
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter);
        }
    }
}

void ReportView::scrollContentsBy(int dx, int dy)
{
    // The header is a widget of its own and does not move with the viewport, so it is kept in step
    // here. Cell positions are taken from its offset.
    if (dx != 0)
        m_header->setOffset(horizontalScrollBar()->value());
    // The vertical bar counts rows.
    const qint64 pixels = qint64(dy) * rowHeight();
    // A jump of a viewport height or more leaves no pixels to reuse. Testing in 64 bits also
    // ensures that the value fits an int when passed to scroll below. Moving the bar from row 10
    // to 13 gives dy = -3, or -60 pixels at height 20.
    if (std::abs(pixels) >= viewport()->height()) {
        viewport()->update();
        // scroll() would have carried open editors along as children of the viewport; without it
        // they must be placed anew.
        updateEditorGeometries();
        return;
    }
    viewport()->scroll(dx, int(pixels));
}

bool ReportView::event(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The measured height belongs to the old font or style, and updateGeometries would count
        // the page with it.
        m_rowHeight = 0;
        updateGeometries();
    }
    return QAbstractItemView::event(event);
}

void ReportView::updateGeometries()
{
    if (m_updatingGeometries)
        return; // the header's or the scroll bars' changes calling back
    m_updatingGeometries = true;
    const QSize before = viewport()->size();
    const int headerHeight = m_header->isHidden()
                                 ? 0
                                 : std::clamp(m_header->sizeHint().height(), m_header->minimumHeight(),
                                              m_header->maximumHeight());
    // The margin makes room for the header above the viewport, so it must be set before the
    // viewport's geometry is read.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    // Called by name because the slot is protected in QHeaderView.
    QMetaObject::invokeMethod(m_header, "updateGeometries");
    // Down a row at a time, so that the last row ends the last page; across a pixel at a time.
    const int page = pageRows();
    // With 100 rows and 20 to a page the largest value is 80, which shows rows 80 to 99.
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    const int width = viewport()->width();
    horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - width));
    horizontalScrollBar()->setPageStep(width);
    // A step across is a share of the view by the columns that fit in it, counted from the last.
    int fitting = 0;
    // In a view 400 wide with columns of 150, two fit and the third brings the sum to 450, so the
    // step is 400 / 3 = 133.
    for (int visual = m_header->count() - 1, used = 0; visual >= 0; --visual, ++fitting) {
        used += m_header->sectionSize(m_header->logicalIndex(visual));
        if (used > width)
            break;
    }
    horizontalScrollBar()->setSingleStep(std::max(width / (fitting + 1), 2));
    m_updatingGeometries = false;
    QAbstractItemView::updateGeometries();
    if (viewport()->size() != before && !m_regeometry) {
        // A scroll bar came or went meanwhile: measure once more for the viewport it left.
        m_regeometry = true;
        // The flag limits this to one repeat. A bar whose coming and going each cause the other
        // would otherwise recurse without end.
        updateGeometries();
        m_regeometry = false;
    }
}

void ReportView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // Rows under another parent are not shown here.
    if (parent != rootIndex())
        return;
    // The height is measured on row 0, which is now a different row.
    if (start == 0)
        m_rowHeight = 0;
    updateGeometries();
    // Rows above the insertion stay where they are, so the repaint starts at the first new row.
    // With first row 10 and height 20, an insertion at row 12 repaints from y = 40, one above the
    // view repaints everything, and one below it nothing.
    const qint64 top = qint64(start - firstRow()) * rowHeight();
    if (top < viewport()->height())
        viewport()->update(QRect(0, clampedInt(std::max<qint64>(top, 0)), viewport()->width(), viewport()->height()));
}

// Runs after the removal, so rowCount already gives the new number for the scroll range.
void ReportView::rowsRemoved()
{
    updateGeometries();
    viewport()->update();
}

void ReportView::reset()
{
    QAbstractItemView::reset();
    // After a reset row 0 may hold different content, so it is measured again on next use.
    m_rowHeight = 0;
}

// The present width plays no part, so the column may become narrower as well as wider. Without
// rows the header's own hint decides. The resize then renews the layout through sectionResized.
void ReportView::fitColumn(int column)
{
    // The rows in view, as many rows below them would take a walk over the whole list.
    int width = m_header->sectionSizeHint(column);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int first = firstRow(), last = std::min(rowCount() - 1, first + pageRows());
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    m_header->resizeSection(column, width);
}

} // namespace platform
