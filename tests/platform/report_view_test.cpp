/*
 * Drives a platform::ReportView over a model of generated cells and checks its geometry,
 * scrolling, keys, pointer selection, painting, in-place editing, column fitting and accessible
 * table. The fixture shows the view in a window above a line edit; a test then calls the view,
 * sends it events or changes the model, and reads back what followed. Row positions are worked out
 * from the view's own row height and viewport, while column positions rest on the fixed width of
 * 150 pixels. Cells spell their own row and column, so a text tells which index it came from.
 */
#include "platform/widgets/report_view.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// `count` rows of four columns, each cell "row:column"; rows are added at the end or removed.
class Rows : public QAbstractTableModel {
public:
    explicit Rows(int count) : m_count(count) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The edit role answers like the display role, so an editor opened on a cell starts with
        // the text shown there.
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return QStringLiteral("%1:%2").arg(index.row()).arg(index.column());
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Only column 0 can be edited, which is where the F2 test opens its editor.
        return QAbstractTableModel::flags(index) | (index.column() == 0 ? Qt::ItemIsEditable : Qt::NoItemFlags);
    }
    void append(int count)
    {
        // The last row is inclusive: 500 rows added to 1000 are announced as 1000 to 1499. A count
        // of 0 would put the last row before the first, so callers pass at least 1.
        beginInsertRows({}, m_count, m_count + count - 1);
        m_count += count;
        endInsertRows();
    }
    // Texts are computed from the current row number, so the rows that remain read "0:0" onwards
    // again. The count must lie between 1 and the rows held.
    void removeFirst(int count)
    {
        beginRemoveRows({}, 0, count - 1);
        m_count -= count;
        endRemoveRows();
    }

private:
    int m_count;
};

class ReportViewTest : public ::testing::Test {
protected:
    explicit ReportViewTest(int rows = 1000) : model(rows)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(next);
        view->setModel(&model);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Four columns of 150 make 600 pixels in a window 400 wide, which gives the horizontal bar
        // a range. A stretched last section could change the width the tests count on.
        view->header()->setStretchLastSection(false);
        for (int column = 0; column < 4; ++column)
            view->setColumnWidth(column, 150);
        window.resize(400, 300);
        window.show();
        view->setFocus();
        // Lets pending show and layout events arrive before a test reads the viewport's size.
        QApplication::processEvents();
    }

    QModelIndex at(int row, int column = 0) const { return model.index(row, column); }
    // Whole rows only: the division drops a row cut off by the bottom edge.
    int page() const { return view->viewport()->height() / view->rowHeight(); }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : view->selectionModel()->selectedRows())
            rows.append(index.row());
        // The selection model promises no row order, so sorting makes the lists comparable.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(view, key, modifiers); }

    // Declared before the window, so it is destroyed after it; the layout makes the window the
    // parent of both widgets, which therefore go while the model still exists.
    Rows model;
    QWidget window;
    platform::ReportView *view = new platform::ReportView;
    QLineEdit *next = new QLineEdit;
};

TEST_F(ReportViewTest, RowsStandInOneHeightUnderTheirColumns)
{
    const int height = view->rowHeight();
    ASSERT_GT(height, 0);
    EXPECT_EQ(height, view->sizeHintForRow(0)) << "a row is as high as its cells need";
    EXPECT_EQ(view->visualRect(at(3, 2)), QRect(300, 3 * height, 150, height));
    EXPECT_EQ(view->indexAt(QPoint(310, 3 * height + 1)), at(3, 2));
    EXPECT_FALSE(view->indexAt(QPoint(601, 1)).isValid()) << "right of the last column";

    view->setColumnHidden(1, true);
    EXPECT_TRUE(view->isColumnHidden(1));
    EXPECT_TRUE(view->visualRect(at(0, 1)).isEmpty());
    // With column 1 hidden, column 2 spans 150 to 299 instead of 300 to 449, so x = 160 falls in
    // it.
    EXPECT_EQ(view->indexAt(QPoint(160, 1)), at(0, 2)) << "the next column moves into its place";

    view->verticalScrollBar()->setValue(10);
    EXPECT_EQ(view->visualRect(at(12, 0)).top(), 2 * height) << "the bar counts rows";
    EXPECT_EQ(view->rowAt(0), 10);
    view->horizontalScrollBar()->setValue(40);
    EXPECT_EQ(view->header()->offset(), 40) << "the header scrolls with the rows";
    EXPECT_EQ(view->visualRect(at(12, 0)).left(), -40);
}

TEST_F(ReportViewTest, TheLastPageEndsWithTheLastWholeRow)
{
    QScrollBar *bar = view->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 1000 - page());
    EXPECT_EQ(bar->pageStep(), page());
    view->scrollToBottom();
    EXPECT_EQ(view->rowAt((page() - 1) * view->rowHeight()), 999);

    view->scrollTo(at(500), QAbstractItemView::PositionAtTop);
    EXPECT_EQ(bar->value(), 500);
    view->scrollTo(at(100)); // above: to the top
    EXPECT_EQ(bar->value(), 100);
    // With row 100 at the top, row 100 + page() is the first one past the last whole row. Showing
    // it takes one step, hence 101.
    view->scrollTo(at(100 + page())); // just below: to the bottom
    EXPECT_EQ(bar->value(), 101);
    view->scrollTo(at(105)); // in view already
    EXPECT_EQ(bar->value(), 101);

    // Rows added at the end leave the rows in view where they are and lengthen the bar.
    model.append(500);
    EXPECT_EQ(bar->value(), 101);
    EXPECT_EQ(bar->maximum(), 1500 - page());
    // Leaves 1500 - 1495 = 5 rows, so the bar has nothing to scroll and its value must fall back
    // from 101 to 0.
    model.removeFirst(1495); // fewer rows than a page
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ReportViewTest, KeysMoveTheCurrentRowByRowsAndPagesAndScrollAcross)
{
    view->setCurrentIndex(at(0, 1));
    press(Qt::Key_Down);
    EXPECT_EQ(view->currentIndex(), at(1, 1)) << "the column stays";
    press(Qt::Key_PageDown);
    EXPECT_EQ(view->currentIndex().row(), 1 + page());
    EXPECT_EQ(selectedRows(), QList<int>{1 + page()}) << "the whole row, alone";
    press(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view->currentIndex().row(), 999);
    // The selection runs from the anchor, row 1 + page(), to row 999, both included: 999 - (1 +
    // page()) + 1. With a page of 10 that is rows 11 to 999, or 989.
    EXPECT_EQ(selectedRows().size(), 999 - page());
    EXPECT_EQ(view->rowAt((page() - 1) * view->rowHeight()), 999) << "the current row in view";
    press(Qt::Key_Home);
    EXPECT_EQ(view->currentIndex().row(), 0);
    press(Qt::Key_PageUp);
    EXPECT_EQ(view->currentIndex().row(), 0);

    press(Qt::Key_Right);
    EXPECT_GT(view->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view->currentIndex(), at(0, 1)) << "Left and Right scroll; the row stays";
    press(Qt::Key_Left);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);

    press(Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus()) << "Tab leaves the list";
}

TEST_F(ReportViewTest, ThePointerSelectsWholeRows)
{
    const int height = view->rowHeight();
    // Gives the middle of a row in viewport coordinates, right only while the view is scrolled to
    // the top.
    const auto rowPoint = [&](int row, int x = 200) { return QPoint(x, row * height + height / 2); };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowPoint(2));
    EXPECT_EQ(selectedRows(), QList<int>{2});
    EXPECT_EQ(view->selectionModel()->selectedIndexes().size(), 4);

    // A drag from row 2 to below row 5 selects the rows between.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rowPoint(2, 500));
    // A drag's move event has no button of its own but lists the left one as held. It also ends in
    // another column than the press, x = 20 against 500, so the result depends on rows alone.
    QMouseEvent move(QEvent::MouseMove, rowPoint(5, 20), view->viewport()->mapToGlobal(rowPoint(5, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowPoint(5, 20));
    EXPECT_EQ(selectedRows(), (QList<int>{2, 3, 4, 5}));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(8));
    EXPECT_EQ(selectedRows(), (QList<int>{2, 3, 4, 5, 8}));
    const int below = view->viewport()->height() - 1;
    // Leaves page() / 2 rows, 5 for a page of 10, so the viewport's last pixel lies below them
    // all.
    model.removeFirst(1000 - page() / 2); // rows end halfway down
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, below));
    EXPECT_TRUE(selectedRows().isEmpty()) << "a click below the rows selects none";
}

TEST_F(ReportViewTest, SelectedRowsAreHighlightedAcrossAndF2EditsInPlace)
{
    view->selectionModel()->select(at(1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage();
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    const int y = view->rowHeight() + view->rowHeight() / 2;
    // The first three points fall in columns 0, 1 and 2 and the last near the right edge, so a
    // highlight limited to one cell would fail.
    for (const int x : {5, 160, 310, view->viewport()->width() - 2})
        EXPECT_EQ(shot.pixelColor(x, y), highlight) << x;
    EXPECT_NE(shot.pixelColor(160, y + view->rowHeight()), highlight);

    view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    view->setCurrentIndex(at(1));
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(at(1)));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "1:0");
    EXPECT_EQ(editor->geometry().top(), view->visualRect(at(1)).top());
}

TEST_F(ReportViewTest, ADoubleClickOnAColumnsEdgeFitsItToTheRowsInView)
{
    // Starts narrower than any text. At the bottom the widest text in column 0 has three digits,
    // as in "999:0", so a fit to the first rows would come out too small.
    view->setColumnWidth(0, 10);
    view->scrollToBottom();
    // Emits the header's signal directly, in place of a real double click on the edge.
    emit view->header()->sectionHandleDoubleClicked(0);
    const int wanted = view->fontMetrics().horizontalAdvance("999:0");
    EXPECT_GE(view->columnWidth(0), wanted);
    EXPECT_LT(view->columnWidth(0), wanted + 40);
}

TEST_F(ReportViewTest, AssistiveTechnologyReadsItAsATable)
{
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface *table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 1000);
    EXPECT_EQ(table->columnCount(), 4);
    // The model defines no headers, so Qt's default applies: the section number counted from 1.
    EXPECT_EQ(table->columnDescription(0), "1");
    QAccessibleInterface *cell = table->cellAt(2, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "2:1");
    EXPECT_EQ(cell->rect().topLeft(), view->viewport()->mapToGlobal(view->visualRect(at(2, 1)).topLeft()));
    // Children are numbered row by row with no header cells among them: row 2, column 1 of four
    // columns is child 9.
    EXPECT_EQ(list->indexOfChild(cell), 2 * 4 + 1);

    view->setColumnHidden(0, true);
    EXPECT_EQ(table->columnCount(), 3) << "the columns shown";
    // Accessible columns count only those shown, so column 0 here is the model's column 1.
    // Likewise column 2 below is the model's column 3.
    EXPECT_EQ(table->cellAt(2, 0)->text(QAccessible::Name), "2:1");
    ASSERT_TRUE(table->selectRow(5));
    EXPECT_EQ(table->selectedRows(), QList<int>{5});
    EXPECT_TRUE(table->cellAt(5, 2)->tableCellInterface()->isSelected());
    EXPECT_TRUE(table->cellAt(5, 2)->state().selected);
}

} // namespace
