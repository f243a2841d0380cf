#pragma once

// A list in report form over a table model: one line per row, all rows of one height, a header
// of clickable, resizable and movable columns (the first stays first), whole rows selected, the
// focus shown around the current row, no grid and no row header. It keeps nothing per row: the
// place of a row is its index times the row height, so ten million rows cost it no more than ten,
// and rows shown at the end cost it no layout of those before them. Vertical scrolling goes a row
// at a time, horizontal scrolling a pixel at a time. Left and Right scroll the columns. Assistive
// technology reads it as a table (report_view_accessible.h).
//
//     auto *list = new platform::ReportView(parent);
//     list->setModel(rows);
//     connect(list->header(), &QHeaderView::sectionClicked, ...);

#include <QAbstractItemView>

class QHeaderView;

namespace platform {

class ReportView : public QAbstractItemView {
    Q_OBJECT

public:
    explicit ReportView(QWidget *parent = nullptr);

    QHeaderView *header() const { return m_header; }
    void setModel(QAbstractItemModel *model) override;

    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    bool isColumnHidden(int column) const;
    void setColumnHidden(int column, bool hide);
    // The height of every row: that of the first row's cells, or of a line of text while there
    // are no rows.
    int rowHeight() const;
    // The row at `y` in the viewport, or -1 where there is none.
    int rowAt(int y) const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent *event) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void reset() override;

private:
    int rowCount() const;
    int firstRow() const;
    // How many whole rows the viewport shows.
    int pageRows() const;
    // The rows removed: the scroll range and the rows below change.
    void rowsRemoved();
    // Widens `column` to what its header and the rows in view need.
    void fitColumn(int column);

    QHeaderView *m_header;
    mutable int m_rowHeight = 0; // 0: to be measured again
    bool m_updatingGeometries = false;
    bool m_regeometry = false;
    QMetaObject::Connection m_rowsRemoved;
};

} // namespace platform
