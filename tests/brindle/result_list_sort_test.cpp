// Header clicks on the result list: the rows they sort, the direction they remember.
#include "brindle/logic/result_model.h"
#include "brindle/forms/main_form.h"
#include "form_fixture.h"
#include "platform/time/locale_dates.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

double day(int y, int m, int d)
{
    return *platform::tryEncodeDate(y, m, d);
}

} // namespace

class ResultListSortTest : public FormFixture {
protected:
    ResultListSortTest() : m_previousLocale(platform::currentDateLocale())
    {
        platform::setCurrentDateLocale(platform::DateLocale{}); // "m/d/yy"
    }
    ~ResultListSortTest() override { platform::setCurrentDateLocale(m_previousLocale); }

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
    void clickHeader(int column)
    {
        QHeaderView *header = form().ListView1->header();
        const QPoint inside(header->sectionViewportPosition(column) + 4, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inside);
    }
    QStringList captions()
    {
        QStringList result;
        for (int row = 0; row < form().ListView1Items->rowCount(); ++row)
            result.append(form().ListView1Items->caption(row));
        return result;
    }

private:
    platform::DateLocale m_previousLocale;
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
