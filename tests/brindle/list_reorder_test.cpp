// A sort's order put into a list whose selection has many runs, over several turns.
#include "brindle/logic/list_reorder.h"

#include "brindle/logic/result_model.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <numeric>

using brindle::ResultModel;

namespace {

// A list of 40,000 rows "/d/0" to "/d/39999", and sorts that give a selection of every other
// row, or of the first half, more runs than one turn makes.
class ListReorderTest : public ::testing::Test {
protected:
    // Large enough that every other row makes 20,000 separate runs, which keeps a sort pending
    // after apply() returns.
    static constexpr int Rows = 40'000;

    ListReorderTest()
    {
        for (int row = 0; row < Rows; ++row)
            model.append("/d/" + QByteArray::number(row), {0, 0, 0});
        model.flush();
    }

    // The range covers all the columns, so the rows are selected as whole rows.
    QItemSelectionRange rows(int first, int last) const
    {
        return {model.index(first, 0), model.index(last, model.columnCount() - 1)};
    }
    void selectEveryOther()
    {
        // The runs are collected first and selected in one call, so the selection changes once and
        // not 20,000 times.
        QItemSelection runs;
        for (int row = 0; row < Rows; row += 2)
            runs.append(rows(row, row));
        selection.select(runs, QItemSelectionModel::Select);
    }
    void selectFirstHalf() { selection.select(QItemSelection{rows(0, Rows / 2 - 1)}, QItemSelectionModel::Select); }

    brindle::PreparedSort sortBy(std::vector<int> order)
    {
        // The order holds, for each new place, the old row that goes there. The rows are a copy
        // and are arranged here, so the model itself stays as it was until the sort is applied.
        brindle::PreparedSort sort{std::move(order), model.copyRows()};
        sort.rows.arrange(sort.order);
        return sort;
    }
    brindle::PreparedSort upsideDown()
    {
        std::vector<int> order(Rows);
        // Filling from the back puts 39,999 first and 0 last.
        std::iota(order.rbegin(), order.rend(), 0);
        return sortBy(std::move(order));
    }
    // The first half and the second taking turns: "/d/0", "/d/20000", "/d/1", ...
    brindle::PreparedSort interleaved()
    {
        std::vector<int> order;
        for (int row = 0; row < Rows / 2; ++row)
            order.insert(order.end(), {row, row + Rows / 2});
        return sortBy(std::move(order));
    }

    // From the ranges: selectedRows() takes a time that grows with the square of their number.
    QStringList selectedCaptions()
    {
        // The captions are sorted, so two selections compare equal when they hold the same rows,
        // wherever those rows stand in the list.
        QStringList captions;
        for (const QItemSelectionRange &range : selection.selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                captions.append(model.caption(row));
        captions.sort();
        return captions;
    }

    // The model comes first because the members after it are built on it; they are destroyed
    // before it, in reverse order.
    ResultModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QItemSelectionModel selection{&model};
    brindle::ListReorder reorder{model, selection};
    QSignalSpy done{&reorder, &brindle::ListReorder::done};
};

TEST_F(ListReorderTest, ManyRunsAreCarriedOverSeveralTurnsWithTheirRows)
{
    selectEveryOther();
    // NoUpdate moves the current row without touching the selection. Row 10 holds "/d/10", and the
    // test follows that caption to its new place.
    selection.setCurrentIndex(model.index(10, 0), QItemSelectionModel::NoUpdate);
    const QStringList before = selectedCaptions();
    QSignalSpy changed(&selection, &QItemSelectionModel::selectionChanged);
    reorder.apply(upsideDown());
    EXPECT_TRUE(reorder.pending()) << "20,000 runs are more than a turn's share";
    // Waiting runs the event loop, which gives the sort its further turns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reorder.pending(); }));
    ASSERT_EQ(done.count(), 1);
    EXPECT_TRUE(done[0][0].toBool());
    EXPECT_EQ(model.caption(0), "/d/39999");
    EXPECT_EQ(selectedCaptions(), before);
    // Upside down, the even rows land on the odd ones, so no two selected rows become neighbours
    // and the number of runs stays at 20,000.
    EXPECT_EQ(selection.selection().size(), Rows / 2);
    EXPECT_EQ(model.caption(selection.currentIndex().row()), "/d/10");
    EXPECT_EQ(changed.count(), 0) << "the same rows stay selected";
}

TEST_F(ListReorderTest, InputFindsTheSortDone)
{
    selectEveryOther();
    const QStringList before = selectedCaptions();
    reorder.apply(upsideDown());
    ASSERT_TRUE(reorder.pending());
    QObject anyone;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The key goes to an object that has nothing to do with the list, and no event loop runs in
    // between. The sort must thus be completed while the event is being delivered, so that input
    // acts on rows in their final order.
    QCoreApplication::sendEvent(&anyone, &key);
    EXPECT_FALSE(reorder.pending());
    EXPECT_EQ(model.caption(0), "/d/39999");
    EXPECT_EQ(selectedCaptions(), before);
}

TEST_F(ListReorderTest, RowsGoingBeforeTheOrderIsInKeepTheirOrderAndSelection)
{
    selectEveryOther(); // the old runs are dropped a part a turn before the rows move
    QStringList before = selectedCaptions();
    reorder.apply(upsideDown());
    ASSERT_TRUE(reorder.pending());
    // Removing a row while the old order still stands gives the sort up: done reports false, the
    // rows keep their order, and the runs dropped so far are selected again.
    model.removeRows(0, 1);
    EXPECT_FALSE(reorder.pending());
    ASSERT_EQ(done.count(), 1);
    EXPECT_FALSE(done[0][0].toBool());
    EXPECT_EQ(model.caption(0), "/d/1");
    before.removeOne("/d/0");
    EXPECT_EQ(selectedCaptions(), before);
}

TEST_F(ListReorderTest, RowsGoingAfterTheOrderIsInLeaveTheRestSelected)
{
    selectFirstHalf(); // one run before, 20,000 after
    QStringList before = selectedCaptions();
    // After this order the selected rows are 0, 2, 4 and so on, so the single run has become
    // 20,000 and the work left is in selecting them.
    reorder.apply(interleaved());
    ASSERT_TRUE(reorder.pending());
    EXPECT_EQ(model.caption(1), "/d/20000") << "the rows have taken the order";
    model.removeRows(2, 2); // "/d/1", selected, and "/d/20001"
    EXPECT_FALSE(reorder.pending());
    ASSERT_EQ(done.count(), 1);
    // The rows had already moved, so the sort counts as done although the removal cut its turns
    // short; the selection is completed at once for the rows that remain.
    EXPECT_TRUE(done[0][0].toBool());
    before.removeOne("/d/1");
    EXPECT_EQ(selectedCaptions(), before);
}

TEST_F(ListReorderTest, ANewListEndsTheSort)
{
    selectEveryOther();
    reorder.apply(upsideDown());
    ASSERT_TRUE(reorder.pending());
    // Clearing the model leaves nothing to carry over, so no later turn may bring back a selection
    // of rows that are gone.
    model.clear();
    EXPECT_FALSE(reorder.pending());
    EXPECT_FALSE(selection.hasSelection());
}

} // namespace

TEST(ListReorder, ARunAcrossThePartsThatLookForRunsStaysOne)
{
    // Rows are looked through in parts of at least 100,000, one a thread.
    constexpr int Rows = 300'000;
    ResultModel model;
    for (int row = 0; row < Rows; ++row)
        model.append("/d/" + QByteArray::number(row), {0, 0, 0});
    model.flush();
    QItemSelectionModel selection(&model);
    // Selects rows 0 to 199,999. Upside down, old row r moves to 299,999 - r, so they become rows
    // 100,000 to 299,999. With three parts the run crosses the seam at row 200,000, where it must
    // not be cut in two.
    selection.select(QItemSelection(model.index(0, 0), model.index(Rows * 2 / 3 - 1, model.columnCount() - 1)),
                     QItemSelectionModel::Select);
    std::vector<int> order(Rows);
    std::iota(order.rbegin(), order.rend(), 0);
    // This call does the whole reorder before it returns, so the selection can be checked at once,
    // without an event loop.
    brindle::applyOrder(model, selection, order);
    const QItemSelection runs = selection.selection();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].top(), Rows / 3);
    EXPECT_EQ(runs[0].bottom(), Rows - 1);
}
