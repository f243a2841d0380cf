/*
 * Checks how the found rows are ordered: which direction a header click gives, how names and days
 * compare, how ties keep their place, and how a new order reaches the model without the selection
 * slipping to other rows. SortedList replays clicks on a plain vector, feeding the result of
 * sortAfterHeaderClick into sortedOrder, so a sort starts from what the previous one left and ties
 * depend on the click history. In sortedOrder's permutation, element i is the old index of the row
 * that moves to place i. The later tests call the comparison and reordering functions directly.
 */
#include "brindle/logic/result_sort.h"

#include "brindle/logic/result_model.h"
#include "platform/time/date_time.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using brindle::ResultColumn;
using brindle::ResultRow;
using brindle::SortOrder;

namespace {

// NaN makes every ordinary <, > and == false, so a comparison without a branch of its own for it
// would call this level with any day.
constexpr double NoDate = std::numeric_limits<double>::quiet_NaN();

// The result of tryEncodeDate is dereferenced unchecked, so pass only dates that exist. timeOfDay
// is a fraction of a day: 0.5 is noon.
double day(int y, int m, int d, double timeOfDay = 0.0)
{
    return *platform::tryEncodeDate(y, m, d) + timeOfDay;
}

// Dates left out are 0 in every such row, so they tie in the date columns and only the path can
// tell the rows apart.
ResultRow row(quint64 id, const char *path, double creation = 0, double access = 0,
              double write = 0)
{
    return {id, QByteArray(path), {creation, access, write}};
}

// Plays header clicks the way the list does: each click updates the order, then sorts the rows
// as they stand after the previous click.
struct SortedList {
    explicit SortedList(std::vector<ResultRow> start) : rows(std::move(start)) {}

    std::vector<ResultRow> rows;
    SortOrder order; // as at start: Name, ascending
    // A named locale instead of the machine's default, so the expected orders hold wherever the
    // tests run.
    QCollator collator = brindle::makeNameCollator(QLocale(QLocale::English,
                                                           QLocale::UnitedStates));

    void click(ResultColumn column)
    {
        order = brindle::sortAfterHeaderClick(order, column);
        // Needs the order already updated by this click. For threeFiles clicked on Creation, the
        // years 2020, 2018, 2019 give {1, 2, 0}, which turns ids 1, 2, 3 into 2, 3, 1.
        const std::vector<int> permutation = brindle::sortedOrder(rows, order, collator);
        std::vector<ResultRow> sorted;
        for (int from : permutation)
            sorted.push_back(rows.at(from));
        // The sorted rows become the input of the next click; sorting the starting rows each time
        // would hide whether ties keep their present order.
        rows = std::move(sorted);
    }

    std::vector<quint64> ids() const
    {
        std::vector<quint64> result;
        for (const ResultRow &r : rows)
            result.push_back(r.id);
        return result;
    }
};

struct SortCase {
    const char *name;
    std::vector<ResultRow> rows;
    std::vector<ResultColumn> clicks;
    std::vector<quint64> expectedIds;
    SortOrder expectedOrder;
};

// Ascending, Creation gives 2, 3, 1 and LastWrite gives 1, 2, 3, while Name and LastAccess both
// give 3, 1, 2. A case that must tell those two apart has to rely on expectedOrder.
const std::vector<ResultRow> threeFiles = {
    row(1, "/data/b.txt", day(2020, 5, 1), day(2021, 1, 1), day(2019, 3, 3)),
    row(2, "/data/c.txt", day(2018, 5, 1), day(2022, 1, 1), day(2020, 3, 3)),
    row(3, "/data/a.txt", day(2019, 5, 1), day(2020, 1, 1), day(2021, 3, 3)),
};

TEST(ResultSortTest, HeaderClicksSortAsTheListShowsThem)
{
    // The list starts as Name ascending, so one click on Name already turns it descending; cases
    // about ascending names therefore click twice. In the descending same-day case the first click
    // gives 2, 1, 3, 4 and the second 1, 3, 4, 2: the later day moves up as a block, and its rows
    // are not reversed among themselves.
    const std::vector<SortCase> cases = {
        {"first click on Name after start sorts descending", threeFiles,
         {ResultColumn::Name}, {2, 1, 3}, {ResultColumn::Name, true}},
        {"second click on Name sorts ascending", threeFiles,
         {ResultColumn::Name, ResultColumn::Name}, {3, 1, 2}, {ResultColumn::Name, false}},
        {"first click on a date column sorts oldest first", threeFiles,
         {ResultColumn::Creation}, {2, 3, 1}, {ResultColumn::Creation, false}},
        {"repeated click on a date column reverses", threeFiles,
         {ResultColumn::LastAccess, ResultColumn::LastAccess}, {2, 1, 3},
         {ResultColumn::LastAccess, true}},
        {"third click on the same column is ascending again", threeFiles,
         {ResultColumn::LastWrite, ResultColumn::LastWrite, ResultColumn::LastWrite}, {1, 2, 3},
         {ResultColumn::LastWrite, false}},
        {"another column after a descending sort sorts ascending", threeFiles,
         {ResultColumn::Creation, ResultColumn::Creation, ResultColumn::LastWrite}, {1, 2, 3},
         {ResultColumn::LastWrite, false}},
        {"Name after a date column sorts ascending", threeFiles,
         {ResultColumn::Creation, ResultColumn::Name}, {3, 1, 2}, {ResultColumn::Name, false}},
        {"an empty list only changes the order", {},
         {ResultColumn::Creation, ResultColumn::Creation}, {}, {ResultColumn::Creation, true}},
        {"captions differing only in case: lower case first",
         {row(1, "/data/Readme"), row(2, "/data/readme"), row(3, "/data/README")},
         {ResultColumn::Name, ResultColumn::Name}, {2, 1, 3}, {ResultColumn::Name, false}},
        {"names by the locale's collation, not by code point",
         {row(1, "/data/Banana"), row(2, "/data/apple"), row(3, "/data/cherry")},
         {ResultColumn::Name, ResultColumn::Name}, {2, 1, 3}, {ResultColumn::Name, false}},
        {"rows group by directory",
         {row(1, "/data/z/a"), row(2, "/data/b"), row(3, "/data/z/b"), row(4, "/data/a")},
         {ResultColumn::Name, ResultColumn::Name}, {4, 2, 1, 3}, {ResultColumn::Name, false}},
        {"same day at other times keeps the present order ascending",
         {row(1, "/d/1", day(2020, 1, 2, 0.9)), row(2, "/d/2", day(2020, 1, 1)),
          row(3, "/d/3", day(2020, 1, 2, 0.1)), row(4, "/d/4", day(2020, 1, 2, 0.5))},
         {ResultColumn::Creation}, {2, 1, 3, 4}, {ResultColumn::Creation, false}},
        {"same day at other times keeps the present order descending",
         {row(1, "/d/1", day(2020, 1, 2, 0.9)), row(2, "/d/2", day(2020, 1, 1)),
          row(3, "/d/3", day(2020, 1, 2, 0.1)), row(4, "/d/4", day(2020, 1, 2, 0.5))},
         {ResultColumn::Creation, ResultColumn::Creation}, {1, 3, 4, 2},
         {ResultColumn::Creation, true}},
        {"1999 sorts before 2001, whatever the shown year digits",
         {row(1, "/d/1", 0, 0, day(2001, 1, 1)), row(2, "/d/2", 0, 0, day(1999, 12, 31)),
          row(3, "/d/3", 0, 0, day(2000, 6, 15))},
         {ResultColumn::LastWrite}, {2, 3, 1}, {ResultColumn::LastWrite, false}},
        {"a date that could not be converted sorts first",
         {row(1, "/d/1", day(1990, 1, 1)), row(2, "/d/2", NoDate), row(3, "/d/3", day(1601, 1, 1))},
         {ResultColumn::Creation}, {2, 3, 1}, {ResultColumn::Creation, false}},
    };
    for (const SortCase &c : cases) {
        // A fresh list for each case, so no order or row arrangement carries over from the case
        // before.
        SortedList list(c.rows);
        for (ResultColumn column : c.clicks)
            list.click(column);
        EXPECT_EQ(list.ids(), c.expectedIds) << c.name;
        EXPECT_EQ(list.order.column, c.expectedOrder.column) << c.name;
        EXPECT_EQ(list.order.descending, c.expectedOrder.descending) << c.name;
    }
}

TEST(ResultSortTest, IdenticalCaptionsKeepTheirPresentOrderInBothDirections)
{
    // The first click sorts descending, putting both b rows before the a rows. The second must
    // give 2, 4, 1, 3; merely reversing the first result would give 4, 2, 3, 1 and swap the equal
    // captions.
    SortedList list({row(1, "/d/b"), row(2, "/d/a"), row(3, "/d/b"), row(4, "/d/a")});
    list.click(ResultColumn::Name);
    EXPECT_EQ(list.ids(), (std::vector<quint64>{1, 3, 2, 4}));
    list.click(ResultColumn::Name);
    EXPECT_EQ(list.ids(), (std::vector<quint64>{2, 4, 1, 3}));
}

TEST(ResultSortTest, CompareDatesComparesDaysOnly)
{
    struct Case {
        const char *name;
        double a, b;
        int expected;
    };
    // Times must be dropped, not rounded: 0.99 and 0.01 on one day are level, and so are -1.25 and
    // -1.75, which rounding would split into -1 and -2. The last three cases fix the place of NaN,
    // below every day and equal to itself, which a sort needs for a consistent order.
    const Case cases[] = {
        {"earlier day", day(1999, 12, 31), day(2001, 1, 1), -1},
        {"later day", day(2001, 1, 1), day(1999, 12, 31), 1},
        {"same day, other time", day(2010, 7, 1, 0.99), day(2010, 7, 1, 0.01), 0},
        {"before the epoch, same day", -1.25, -1.75, 0},
        {"before the epoch, day before", -2.5, -1.25, -1},
        {"the epoch day either side of zero", -0.0, 0.5, 0},
        {"no date before any day", NoDate, day(1601, 1, 1), -1},
        {"any day after no date", day(1601, 1, 1), NoDate, 1},
        {"no date level with no date", NoDate, NoDate, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(brindle::compareDates(c.a, c.b), c.expected) << c.name;
}

TEST(ResultSortTest, TheCLocaleStillSortsLowerCaseFirst)
{
    // Comparing by code point would fail both checks below, since 'R' (82) comes before 'r' (114)
    // and 'B' (66) before 'a' (97).
    const QCollator collator = brindle::makeNameCollator(QLocale::c());
    EXPECT_LT(collator.compare(QStringLiteral("readme"), QStringLiteral("Readme")), 0);
    EXPECT_LT(collator.compare(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
    EXPECT_EQ(collator.caseSensitivity(), Qt::CaseSensitive);
}

TEST(ResultSortTest, ApplyingAnOrderKeepsTheSelectionAndTheCurrentRowWithTheirRows)
{
    brindle::ResultModel model;
    // Attached before the first row is added, so it watches the appending and the reordering too,
    // and aborts at the first breach of the item model rules.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const char *path : {"/a", "/b", "/c", "/d", "/e", "/f"})
        model.append(path, {0, 0, 0});
    model.flush();
    QItemSelectionModel selection(&model);
    for (int row : {0, 1, 4})
        selection.select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection just made.
    selection.setCurrentIndex(model.index(4, 0), QItemSelectionModel::NoUpdate);

    // Row r moves to 5 - r, so the selected /a, /b and /e go from 0, 1, 4 to 5, 4, 1. Rows 4 and 5
    // form one range and row 1 another, hence the two ranges expected below.
    brindle::applyOrder(model, selection, {5, 4, 3, 2, 1, 0});
    QStringList selected;
    for (const QModelIndex &index : selection.selectedRows())
        selected.append(model.caption(index.row()));
    // Only which rows are selected matters here; selectedRows promises no particular order.
    selected.sort();
    EXPECT_EQ(selected, QStringList({"/a", "/b", "/e"}));
    EXPECT_EQ(selection.selection().size(), 2) << "neighbouring rows form one run";
    EXPECT_TRUE(selection.isRowSelected(1, {}));
    EXPECT_EQ(model.caption(selection.currentIndex().row()), "/e");
}

TEST(ResultSortTest, ALongListSortedInPartsGivesTheOrderOfOneSort)
{
    // Enough rows for several worker threads, with names that tie on their first characters
    // and paths that occur twice.
    std::vector<ResultRow> rows;
    for (int i = 0; i < 50'000; ++i) {
        // 7919 shares no factor with 25,000, so each n turns up exactly twice, at i and i +
        // 25,000: rows 0 and 25,000 are both /d/File0. The largest product, 49,999 * 7919, still
        // fits in an int.
        const int n = (i * 7919) % 25'000;
        rows.push_back(row(quint64(i), QByteArray("/d/" + QByteArray(n % 3 ? "file" : "File") + QByteArray::number(n))
                                           .constData()));
    }
    const QCollator collator = brindle::makeNameCollator(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const bool descending : {false, true}) {
        std::vector<int> expected(rows.size());
        std::iota(expected.begin(), expected.end(), 0);
        // The indices start in row order and the sort is stable, so the two rows of one path stay
        // lower index first in both directions.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int c = collator.compare(QString::fromUtf8(rows[std::size_t(a)].path),
                                           QString::fromUtf8(rows[std::size_t(b)].path));
            // Descending tests c > 0 instead of negating the ascending test: equal paths must
            // answer false both ways, or the comparison is no valid ordering for std::stable_sort.
            return descending ? c > 0 : c < 0;
        });
        EXPECT_EQ(brindle::sortedOrder(rows, {ResultColumn::Name, descending}, collator), expected)
            << (descending ? "descending" : "ascending");
    }
}

TEST(ResultSortTest, TurningOverKeepsRowsOfOnePathInTheirOrder)
{
    brindle::ResultModel model;
    for (const char *path : {"/c", "/b", "/b", "/a", "/b/x"})
        model.append(path, {0, 0, 0});
    model.flush();
    // Plain reversal would give 4, 3, 2, 1, 0. The neighbouring /b rows 1 and 2 are kept as a run
    // in their old order, while /b/x is a path of its own and moves alone.
    EXPECT_EQ(brindle::reversedOrder(model), (std::vector<int>{4, 3, 1, 2, 0}));
}

} // namespace
