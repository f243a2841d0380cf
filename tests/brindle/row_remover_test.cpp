#include "brindle/logic/row_remover.h"

#include "brindle/logic/result_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using brindle::ResultModel;
using brindle::RowRemover;

TEST(RowRemover, RemovesTheRowsHandedOverInRunsWhereverTheyLie)
{
    struct Case {
        const char *name;
        std::vector<int> rows; // handed over in this order, each by its index at that moment
        QByteArray left;       // the rows left, by their letters
        int removals;          // how many removals the model saw
    } cases[] = {
        {"a run from the bottom up", {7, 6, 5, 4}, "abcdij", 1},
        {"two runs", {8, 7, 3, 2}, "abefgj", 2},
        {"a row below the run", {5, 4, 6}, "abcdhij", 2}, // 6 is "g", right below the pending e and f
        {"single rows", {9, 0}, "bcdefghi", 2},
        {"nothing", {}, "abcdefghij", 0},
    };
    for (const Case &c : cases) {
        ResultModel model{nullptr, [](platform::DateTime) { return QString(); }};
        QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
        for (const char letter : QByteArray("abcdefghij"))
            model.append(QByteArray(1, letter), {1.0, 2.0, 3.0});
        model.flush();
        QSignalSpy removals(&model, &ResultModel::rowsRemoved);
        {
            RowRemover remover(model);
            for (const int row : c.rows)
                remover.add(row);
        }
        QByteArray left;
        for (int row = 0; row < model.rowCount(); ++row)
            left += model.rowAt(row).path;
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(removals.count(), c.removals) << c.name;
    }
}

TEST(RowRemover, PendingRowsGoByIdentityAfterTheListWasSortedMeanwhile)
{
    ResultModel model{nullptr, [](platform::DateTime) { return QString(); }};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    for (const char letter : QByteArray("abcdef"))
        model.append(QByteArray(1, letter), {1.0, 2.0, 3.0});
    model.flush();
    {
        RowRemover remover(model);
        remover.add(4); // e
        remover.add(3); // d
        // A header click in a nested event turns the list over: d and e now stand at 2 and 1.
        model.reorder({5, 4, 3, 2, 1, 0});
        remover.add(0); // f, not next to the run, which goes first: f c b a
        remover.add(3); // a
    }
    QByteArray left;
    for (int row = 0; row < model.rowCount(); ++row)
        left += model.pathAt(row);
    EXPECT_EQ(left, "cb");
}
