// Header clicks on the result list: the rows they sort, the direction they remember.
#include "brindle/logic/result_model.h"
#include "brindle/forms/main_form.h"
#include "form_fixture.h"
#include "platform/time/locale_dates.h"
#include "platform/widgets/report_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

double day(int y, int m, int d)
{
    return *platform::tryEncodeDate(y, m, d);
}

} // namespace

class ResultListSortTest : public FormFixture {
protected:
    ResultListSortTest() { services().dateLocale = platform::DateLocale{}; } // "m/d/yy"

    TMainForm &form() { return showFilesFound(); }
    // Rows as a search finds them: names and last-write days.
    void found(std::initializer_list<std::pair<const char *, double>> rows)
    {
        brindle::ResultModel *items = form().ListView1Items;
        items->clear();
        for (auto [path, written] : rows)
            items->append(path, {written, written, written});
        items->flush();
    }
    // A click, its sort left running on its worker.
    void startClick(int column)
    {
        QHeaderView *header = form().ListView1->header();
        const QPoint inside(header->sectionViewportPosition(column) + 4, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inside);
    }
    // Waits until the sort asked for has been applied.
    void waitForSort()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form().sortPending(); })) << "the sort never ended";
    }
    void clickHeader(int column)
    {
        startClick(column);
        waitForSort();
    }
    QStringList captions()
    {
        QStringList result;
        for (int row = 0; row < form().ListView1Items->rowCount(); ++row)
            result.append(form().ListView1Items->caption(row));
        return result;
    }
};

TEST_F(ResultListSortTest, HeaderClicksSortAllRowsAndSelectionStaysWithThem)
{
    TMainForm &f = form();
    found({{"/d/b", day(2001, 1, 1)}, {"/d/a", day(1999, 12, 31)}, {"/d/c", day(2000, 6, 15)}});
    f.ListView1->selectionModel()->select(f.ListView1Items->index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);

    clickHeader(0);
    EXPECT_EQ(captions(), QStringList({"/d/c", "/d/b", "/d/a"})) << "first click on Name after start";
    EXPECT_EQ(f.SortColumn, 0);
    EXPECT_TRUE(f.SortDescending);
    ASSERT_EQ(f.selectedResultCount(), 1);
    EXPECT_TRUE(f.ListView1->selectionModel()->isRowSelected(0, {})) << "the selection moved with /d/c";

    // Shown as 12/31/99, 6/15/00 and 1/1/01: read back as text, 99 would sort after 01.
    clickHeader(3);
    EXPECT_EQ(f.ListView1Items->dateText(0, 2), "12/31/99");
    EXPECT_EQ(captions(), QStringList({"/d/a", "/d/c", "/d/b"})) << "oldest first";
    EXPECT_EQ(f.SortColumn, 3);
    EXPECT_FALSE(f.SortDescending);
}

TEST_F(ResultListSortTest, ANewSearchKeepsTheRememberedOrderForTheNextClick)
{
    TMainForm &f = form();
    found({{"/d/1", day(2010, 1, 1)}, {"/d/2", day(2012, 1, 1)}});
    clickHeader(1);
    found({{"/d/1", day(2010, 1, 1)}, {"/d/3", day(2011, 1, 1)}, {"/d/2", day(2012, 1, 1)}});
    EXPECT_EQ(captions(), QStringList({"/d/1", "/d/3", "/d/2"})) << "rows come in search order";
    clickHeader(1);
    EXPECT_EQ(captions(), QStringList({"/d/2", "/d/3", "/d/1"})) << "opposite to the remembered direction";
    EXPECT_TRUE(f.SortDescending);
}

TEST_F(ResultListSortTest, AClickOnAnEmptyListOnlyChangesTheOrder)
{
    TMainForm &f = form();
    clickHeader(2);
    EXPECT_EQ(f.ListView1Items->rowCount(), 0);
    EXPECT_EQ(f.SortColumn, 2);
    EXPECT_FALSE(f.SortDescending);
}

TEST_F(ResultListSortTest, RowsNotYetShownAreSortedWithTheOthers)
{
    TMainForm &f = form();
    found({{"/d/b", day(2000, 1, 1)}});
    f.ListView1Items->append("/d/a", {0, 0, 0});
    clickHeader(0);
    clickHeader(0);
    EXPECT_EQ(captions(), QStringList({"/d/a", "/d/b"}));
}

TEST_F(ResultListSortTest, ASecondClickOnNameTurnsTheRowsOverAndIdenticalPathsKeepTheirOrder)
{
    TMainForm &f = form();
    // A folder listed twice gives its files twice; the dates tell the two rows apart here.
    found({{"/d/b", day(2001, 1, 1)}, {"/d/a", day(2002, 1, 1)}, {"/d/b", day(2003, 1, 1)}});
    const auto shown = [&] {
        QStringList rows;
        for (int row = 0; row < f.ListView1Items->rowCount(); ++row)
            rows.append(f.ListView1Items->caption(row) + ' ' + f.ListView1Items->dateText(row, 2));
        return rows;
    };
    clickHeader(0);
    EXPECT_EQ(shown(), QStringList({"/d/b 1/1/01", "/d/b 1/1/03", "/d/a 1/1/02"}));
    clickHeader(0);
    EXPECT_EQ(shown(), QStringList({"/d/a 1/1/02", "/d/b 1/1/01", "/d/b 1/1/03"}));

    // After a rename the rows may stand out of order: the next click sorts them again.
    f.ListView1Items->setPath(0, "/d/z", {});
    clickHeader(0);
    EXPECT_EQ(shown(), QStringList({"/d/z 1/1/02", "/d/b 1/1/01", "/d/b 1/1/03"}));
    EXPECT_TRUE(f.SortDescending);
}

// The order is computed off the window's thread and applied in one step, to the rows as they
// stand when it is ready: the cases where the list changed in between.
TEST_F(ResultListSortTest, ASortUnderWayMeetsTheListAsItIsWhenItEnds)
{
    TMainForm &f = form();
    const QStringList foundOrder = {"/d/b", "/d/c", "/d/a"};
    const auto three = [&] { found({{"/d/b", 1}, {"/d/c", 2}, {"/d/a", 3}}); };

    // Until the order is ready the rows stand as they were, and the window answers.
    three();
    startClick(0); // Name, descending: a fresh window stands sorted by Name ascending
    EXPECT_TRUE(f.sortPending());
    EXPECT_EQ(captions(), foundOrder);
    waitForSort();
    EXPECT_EQ(captions(), QStringList({"/d/c", "/d/b", "/d/a"}));

    // A row removed meanwhile: the remaining rows are sorted as they are now.
    three();
    startClick(3); // Last Write, oldest first
    f.ListView1Items->removeRows(1, 1);
    waitForSort();
    EXPECT_EQ(captions(), QStringList({"/d/b", "/d/a"}));

    // Rows shown meanwhile follow the sorted ones in the order found.
    three();
    startClick(3); // newest first
    f.ListView1Items->append("/d/0", {0, 0, 0});
    f.ListView1Items->flush();
    waitForSort();
    EXPECT_EQ(captions(), QStringList({"/d/a", "/d/c", "/d/b", "/d/0"}));

    // A new list meanwhile (a new search) keeps its order.
    three();
    startClick(3);
    three();
    waitForSort();
    EXPECT_EQ(captions(), foundOrder);

    // A second click replaces the sort still under way.
    three();
    startClick(3); // newest first
    startClick(3); // oldest first, in its place
    waitForSort();
    EXPECT_EQ(captions(), foundOrder);
    EXPECT_FALSE(f.SortDescending);
}
