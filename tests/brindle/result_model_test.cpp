/*
 * Checks the model behind the result list: what its columns show, and how rows keep their identity
 * and values while the list changes. Rows are appended to a buffer and become visible with flush()
 * or when the event loop runs, so most tests append, flush and only then ask by row number. Row
 * numbers shift with removals and reorders, while the ids returned by append() stay with their
 * rows, and the tests use them to follow a row. An item model tester watches the signals in nearly
 * all of the cases.
 */
#include "brindle/logic/result_model.h"

#include "platform/time/locale_dates.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using brindle::ResultModel;

namespace {

// The order that sorts the shown rows by path.
std::vector<int> byPath(const ResultModel &model)
{
    // The result lists old rows by new position, as reorder() takes them: for /d, /a, /c, /e it is
    // 1, 2, 0, 3, so old row 1 comes to the top.
    std::vector<int> order(std::size_t(model.rowCount()));
    std::iota(order.begin(), order.end(), 0);
    const auto rows = model.rows();
    std::sort(order.begin(), order.end(), [&](int a, int b) { return rows[std::size_t(a)].path < rows[std::size_t(b)].path; });
    return order;
}

// The tester is declared after the model it watches, so it is built later and destroyed first.
// Fatal mode ends the program at the first broken model rule. The date function prints the whole
// day number, which makes expected texts independent of a locale.
struct Model {
    ResultModel model{nullptr, [](platform::DateTime day) { return QString::number(qint64(day)); }};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Returns the row's id, which stays valid when its row number changes. The row is only
    // buffered: flush() has to come before it is read by row number.
    quint64 add(const QByteArray &path, double creation = 1.5, double access = 2.25, double write = 3.75)
    {
        return model.append(path, {creation, access, write});
    }
};

} // namespace

TEST(ResultModel, ShowsCaptionsAndDateTextsInFourColumnsAndTheSizeAfterThem)
{
    Model m;
    m.add("/data/a.txt", 45000.75, std::nan(""), -1.25);
    m.add("/data/caf\xe9.txt");
    m.model.flush();
    ASSERT_EQ(m.model.rowCount(), 2);
    ASSERT_EQ(m.model.columnCount(), 6);
    const QStringList headers = {"Name", "Creation", "Last Access", "Last Write", "Size", "Match"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(m.model.headerData(c, Qt::Horizontal).toString(), headers[c]);

    EXPECT_EQ(m.model.data(m.model.index(0, 0)).toString(), "/data/a.txt");
    EXPECT_EQ(m.model.data(m.model.index(0, 0), Qt::EditRole).toString(), "/data/a.txt");
    // The conversion to qint64 in the test's date function cuts 45000.75 to 45000, and -1.25 below
    // to -1, the time being the fraction.
    EXPECT_EQ(m.model.data(m.model.index(0, 1)).toString(), "45000") << "the date alone";
    EXPECT_EQ(m.model.data(m.model.index(0, 2)).toString(), "") << "no date: empty text";
    EXPECT_EQ(m.model.data(m.model.index(0, 3)).toString(), "-1") << "the day of 29 December 1899";
    // The shown caption spells out a byte that is not UTF-8; the row keeps the bytes.
    EXPECT_EQ(m.model.rowAt(1).path, QByteArray("/data/caf\xe9.txt"));
    EXPECT_EQ(m.model.caption(1), QString("/data/caf\\xE9.txt"));

    EXPECT_TRUE(m.model.flags(m.model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.model.flags(m.model.index(0, 0)) & Qt::ItemIsDragEnabled);
    // Only the caption can be edited in place; the dates and the size come from the file.
    for (int c = 1; c < 5; ++c)
        EXPECT_FALSE(m.model.flags(m.model.index(0, c)) & Qt::ItemIsEditable) << c;
}

TEST(ResultModel, DatesFollowTheUserShortDateFormat)
{
    platform::DateLocale locale;
    locale.shortDateFormat = "dd.mm.yyyy";
    locale.dateSeparator = u'.';
    ResultModel model(nullptr, ResultModel::shortDates(locale));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Zero is a real date, 30 December 1899, and must not be taken for a missing one; only NaN
    // stands for no date.
    const ResultModel::Dates dates = {*platform::tryEncodeDateTime({1997, 3, 7}, {23, 59, 0, 0}), 0, std::nan("")};
    model.append("/x", dates);
    model.flush();
    EXPECT_EQ(model.dateText(0, 0), "07.03.1997");
    EXPECT_EQ(model.dateText(0, 1), "30.12.1899");
    EXPECT_EQ(model.dateText(0, 2), "");

    locale.shortDateFormat = "m/d/yy";
    locale.dateSeparator = u'/';
    // The date function is handed over at construction, so the changed locale is tried on a second
    // model.
    ResultModel next(nullptr, ResultModel::shortDates(locale));
    next.append("/x", dates);
    next.flush();
    EXPECT_EQ(next.dateText(0, 0), "3/7/97");
}

TEST(ResultModel, AppendedRowsReachTheViewTogetherAtDisplayRate)
{
    Model m;
    QSignalSpy inserts(&m.model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 1000; ++i)
        m.add("/f" + QByteArray::number(i));
    // The loop above never returns to the event loop, so all 1000 rows are still in the buffer.
    EXPECT_EQ(m.model.rowCount(), 0);

    QElapsedTimer waited;
    waited.start();
    // Polls until the model shows its rows by itself, without flush(). The limit of 5 seconds
    // makes a model that never does so fail the next check instead of hanging the test.
    while (m.model.rowCount() == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(m.model.rowCount(), 1000);
    EXPECT_EQ(inserts.count(), 1) << "one insert for the whole batch";
    m.model.flush();
    // Flushing an empty buffer must not announce an insert, or the count would be 2.
    EXPECT_EQ(inserts.count(), 1) << "nothing was left buffered";

    m.add("/later");
    m.model.flush();
    EXPECT_EQ(m.model.rowCount(), 1001);
    EXPECT_EQ(m.model.caption(1000), "/later");
}

TEST(ResultModel, FindsRowsByIdAfterRemovalsAndSorts)
{
    Model m;
    QList<quint64> ids;
    for (const char *name : {"/d", "/b", "/a", "/c", "/e"})
        ids.append(m.add(name));
    m.model.flush();
    EXPECT_EQ(m.model.rowOfId(ids[3]), 3);
    // The second argument is the row to try first; the result has to be the same whether it is
    // right or wrong.
    EXPECT_EQ(m.model.rowOfId(ids[3], 3), 3);
    EXPECT_EQ(m.model.rowOfId(ids[3], 1), 3) << "a wrong hint is only a hint";

    // Removes /b. Its id then names no row, and /c moves up from row 3 to row 2.
    ASSERT_TRUE(m.model.removeRows(1, 1));
    EXPECT_EQ(m.model.rowOfId(ids[1]), -1);
    EXPECT_EQ(m.model.rowOfId(ids[3]), 2);

    // The rows /d, /a, /c, /e become /a, /c, /d, /e, so the id of /d is found at row 2 and that of
    // /e still at 3.
    m.model.reorder(byPath(m.model));
    EXPECT_EQ(m.model.caption(0), "/a");
    EXPECT_EQ(m.model.rowOfId(ids[0]), 2);
    EXPECT_EQ(m.model.rowOfId(ids[4]), 3);
    EXPECT_EQ(m.model.rowOfPath("/c"), 1);
    EXPECT_EQ(m.model.rowOfPath("/C"), -1) << "paths compare as the file system does";

    // Ids are never given again, also after clearing.
    m.model.clear();
    // The same path as the first row had, so only the id can tell the new row from the old one.
    const quint64 fresh = m.add("/d");
    m.model.flush();
    for (quint64 id : ids)
        EXPECT_NE(fresh, id);
    EXPECT_EQ(m.model.rowOfId(ids[0]), -1);
}

TEST(ResultModel, ReorderingKeepsTheSelectionWithItsRows)
{
    Model m;
    for (const char *name : {"/c", "/a", "/b"})
        m.add(name);
    m.model.flush();
    // Left in the buffer on purpose: rowCount() is still 3, so the order passed to reorder()
    // covers the three shown rows only.
    m.add("/buffered");
    QItemSelectionModel selection(&m.model);
    selection.select(m.model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m.model.reorder(byPath(m.model));
    // The selection holds persistent indexes, which the model has to move along with the rows: /c
    // goes from row 0 to row 2 and stays selected.
    const QModelIndexList rows = selection.selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(m.model.caption(rows[0].row()), "/c");
    m.model.flush();
    EXPECT_EQ(m.model.caption(3), "/buffered") << "a buffered row follows the reordered ones";
}

TEST(ResultModel, RenamingAndClearing)
{
    Model m;
    m.add("/old");
    m.add("/pending");
    EXPECT_EQ(m.model.rowCount(), 0);
    m.model.flush();
    QSignalSpy changed(&m.model, &QAbstractItemModel::dataChanged);
    // The last argument is the file's identity, left at its default here because only the path
    // matters.
    m.model.setPath(0, "/new", {});
    EXPECT_EQ(m.model.caption(0), "/new");
    EXPECT_EQ(changed.count(), 1);

    m.add("/buffered");
    // Clearing has to drop the buffer as well; otherwise the flush below would bring /buffered
    // into the emptied list.
    m.model.clear();
    EXPECT_EQ(m.model.rowCount(), 0);
    m.model.flush();
    EXPECT_EQ(m.model.rowCount(), 0);
}

TEST(ResultModel, RowsKeepTheirFolderOnceAndTheirNameAndGiveTheWholePathBack)
{
    Model m;
    // This overload takes folder and name apart, the folder with its closing slash. The row has to
    // end up in the same folder entry as the next one, whose whole path the model splits itself.
    m.model.append(QByteArray("/data/docs/"), QByteArray("a.txt"), {1.5, 2.25, 3.75});
    m.add("/data/docs/b.txt");
    m.add("/data/other/a.txt");
    m.add("bare");
    m.model.flush();
    ASSERT_EQ(m.model.rowCount(), 4);
    EXPECT_EQ(m.model.folderOf(0), m.model.folderOf(1)) << "a folder is kept once";
    EXPECT_NE(m.model.folderOf(0), m.model.folderOf(2));
    EXPECT_EQ(m.model.pathAt(0), QByteArray("/data/docs/a.txt"));
    EXPECT_EQ(m.model.pathAt(2), QByteArray("/data/other/a.txt"));
    // A path without any slash must come back without one added.
    EXPECT_EQ(m.model.pathAt(3), QByteArray("bare"));
    EXPECT_EQ(m.model.rowAt(0).dates, (brindle::ResultModel::Dates{1.5, 2.25, 3.75}));
    EXPECT_EQ(m.model.rowOfPath("/data/other/a.txt"), 2);
    // Here the folder is one the model has never seen, while the name a.txt exists in two rows; a
    // match on the name alone would be wrong.
    EXPECT_EQ(m.model.rowOfPath("/data/else/a.txt"), -1);
    EXPECT_FALSE(m.model.samePath(0, 2));

    // A rename into another folder, and one into a folder already kept.
    m.model.setPath(0, "/moved/a.txt", {});
    // Rows 1 and 2 now hold the same path, which the list allows: samePath() reports it and
    // rowOfPath() returns the upper one.
    m.model.setPath(1, "/data/other/a.txt", {});
    EXPECT_EQ(m.model.pathAt(0), QByteArray("/moved/a.txt"));
    EXPECT_EQ(m.model.folderOf(1), m.model.folderOf(2));
    EXPECT_TRUE(m.model.samePath(1, 2));
    EXPECT_EQ(m.model.rowOfPath("/data/other/a.txt"), 1) << "the first from the top";
    EXPECT_EQ(m.model.rowOfPath("/data/docs/a.txt"), -1);
}

TEST(ResultModel, DatesAreKeptToTheSecond)
{
    Model m;
    const double noon = *platform::tryEncodeDateTime({2024, 3, 5}, {12, 0, 0, 0});
    // One millisecond before midnight: rounding to the nearest second would give 00:00:00 on 6
    // March, so both the second and the day are checked.
    const double late = *platform::tryEncodeDateTime({2024, 3, 5}, {23, 59, 59, 999});
    const double old = *platform::tryEncodeDateTime({1850, 7, 1}, {6, 30, 15, 500});
    m.add("/a", late, old, std::nan(""));
    m.add("/b", 1e12, -1e12, noon);
    m.model.flush();
    const brindle::ResultModel::Dates first = m.model.rowAt(0).dates;
    EXPECT_EQ(platform::decodeTime(first[0]).second, 59) << "the second, never rounded up";
    EXPECT_EQ(platform::tryDecodeDate(first[0])->day, 5);
    // Before day 0 the whole part is negative but the fraction still counts forward from midnight.
    // Counting it backward would turn 06:30:15 into 17:29:44, and the minute would be 29.
    EXPECT_EQ(platform::decodeTime(first[1]).minute, 30) << "before 1899";
    EXPECT_EQ(platform::tryDecodeDate(first[1])->year, 1850);
    EXPECT_TRUE(std::isnan(first[2]));
    EXPECT_EQ(m.model.rowAt(1).dates[2], noon);
    EXPECT_EQ(m.model.dateText(1, 0), "") << "beyond the calendar";
    EXPECT_EQ(m.model.dateText(1, 1), "");
    // A missing date gives minus infinity instead of NaN. NaN compares false with everything and
    // would break a sort's ordering; minus infinity puts such rows before every real date.
    EXPECT_EQ(m.model.dayAt(0, 2), -std::numeric_limits<double>::infinity());
}

TEST(ResultModel, OrderVersionCountsWhatCanUnsortTheRows)
{
    Model m;
    m.add("/b");
    m.add("/a");
    m.model.flush();
    // Only growth of the version is checked, not by how much, so a caller may compare versions but
    // not count changes with them.
    quint64 version = m.model.orderVersion();
    m.model.removeRows(0, 1);
    EXPECT_EQ(m.model.orderVersion(), version) << "a removal leaves the order";
    m.model.setPath(0, "/c", {});
    EXPECT_GT(m.model.orderVersion(), version);
    version = m.model.orderVersion();
    m.add("/d");
    // The version is read after the flush: new rows go to the end of the list, where they may not
    // belong in the sorted order.
    m.model.flush();
    EXPECT_GT(m.model.orderVersion(), version);
    version = m.model.orderVersion();
    m.model.reorder({1, 0});
    EXPECT_GT(m.model.orderVersion(), version);
}

TEST(ResultModel, TheMatchColumnShowsTheLineFoundWithItsNumberAsTheTooltip)
{
    Model m;
    const int match = int(brindle::ResultColumn::Match);
    const quint64 first = m.add("/data/a.txt");
    m.add("/data/b.txt");
    const quint64 third = m.add("/data/c.txt");
    // The matches are set by id while the rows are still buffered and have no row number; the
    // flush has to carry them over.
    m.model.setMatch(first, {QStringLiteral("ListenAddress 0.0.0.0"), 12});
    m.model.setMatch(third, {QStringLiteral("listenaddress ::"), 3});
    m.model.flush();
    EXPECT_EQ(m.model.data(m.model.index(0, match)).toString(), "ListenAddress 0.0.0.0");
    EXPECT_EQ(m.model.data(m.model.index(0, match), Qt::ToolTipRole).toString(), "Line 12");
    EXPECT_EQ(m.model.data(m.model.index(1, match)).toString(), "");
    // A row without a match gives an invalid value, so no empty tooltip appears.
    EXPECT_FALSE(m.model.data(m.model.index(1, match), Qt::ToolTipRole).isValid());

    // The line goes with its row when others are removed or the rows reordered.
    m.model.removeRows(0, 1);
    m.model.reorder({1, 0});
    EXPECT_EQ(m.model.data(m.model.index(0, match)).toString(), "listenaddress ::");
    EXPECT_EQ(m.model.data(m.model.index(0, match), Qt::ToolTipRole).toString(), "Line 3");
    EXPECT_EQ(m.model.matchAt(1), nullptr);
    m.model.clear();
    // The first path once more, under a new id: a match kept from before clear() must not show up
    // on it.
    m.add("/data/a.txt");
    m.model.flush();
    EXPECT_EQ(m.model.matchAt(0), nullptr);
}

TEST(ResultModel, ValuesBeyondARowsFieldsComeBackWhole)
{
    // Most rows keep their values in 32 bytes; sizes from 256 TiB, times outside 1960 to 2096, inode
    // numbers above 32 bits and more devices than the row's index reaches go beside the rows.
    const auto second = [](double value) { return std::llround(value * 86400); };
    // One second before the start of 1960, and the first second of it: the two sides of the lower
    // limit.
    const double old = *platform::tryEncodeDateTime({1959, 12, 31}, {23, 59, 59, 0});
    const double first = *platform::tryEncodeDateTime({1960, 1, 1}, {0, 0, 0, 0});
    // The last second of day 71625 (7 February 2096) is the last the row's 32 bits hold.
    const double last = 71625 + 86399.0 / 86400, beyond = 71626 + 86399.0 / 86400;
    struct Case {
        QByteArray path;
        ResultModel::Dates dates;
        platform::FileIdentity identity;
        quint64 size;
    };
    // Dates well inside the range, one of them missing, for the cases in which another value is
    // the unusual one.
    const ResultModel::Dates plain = {40000, 40000.5, std::nan("")};
    std::vector<Case> cases = {
        {"/fits", {first, last, 40000.25}, {7, 12, true, 1}, (quint64(1) << 48) - 1},
        {"/large", plain, {7, 13, true, 1}, quint64(1) << 48},
        {"/largest", plain, {7, 14, true, 1}, ~quint64(0)},
        {"/old", {old, 40000, 40000}, {7, 15, true, 1}, 1},
        {"/late", {40000, 40000, beyond}, {7, 16, true, 1}, 1},
        {"/inode", plain, {7, 0xabcd00001234, false, 1}, 1},
        {"/unknown", plain, {}, 1},
    };
    // Every row has its own device, 100 to 9099, and an inode number above 32 bits; for device 0
    // it is 4294967301, 2 to the power of 32 plus 5. The size is the loop counter, so mixed-up
    // rows are noticed.
    for (int device = 0; device < 9000; ++device)
        cases.push_back({"/d" + QByteArray::number(device), {40000, 40000, 40000},
                         {quint64(100 + device), quint64(device + 1) << 32 | 5, true, 1}, quint64(device)});
    Model m;
    std::vector<quint64> ids;
    quint64 total = 0;
    for (const Case &c : cases) {
        ids.push_back(m.model.append(c.path, c.dates, c.identity, c.size));
        // The size of /largest makes the sum pass 64 bits. Unsigned addition wraps, and
        // shownSize() has to arrive at the same wrapped value.
        total += c.size;
    }
    m.model.flush();
    EXPECT_EQ(m.model.shownSize(), total);

    // Finds each row by its id, so the same check serves after any change of order. The cases and
    // ids must be kept parallel to what the model holds. A failing ASSERT leaves only this
    // function, not the whole test.
    const auto check = [&](const char *when) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const int row = m.model.rowOfId(ids[i]);
            ASSERT_GE(row, 0) << when << i;
            const Case &c = cases[i];
            EXPECT_EQ(m.model.pathAt(row), c.path) << when;
            EXPECT_EQ(m.model.sizeAt(row), c.size) << when << i;
            // An identity that is not known comes back as the default one, whatever else was in
            // it.
            platform::FileIdentity expected = c.identity.known() ? c.identity : platform::FileIdentity{};
            expected.rootLength = 1; // the folder "/" keeps the root its first row came with
            EXPECT_EQ(m.model.identityAt(row), expected) << when << i;
            const ResultModel::Dates dates = m.model.rowAt(row).dates;
            for (std::size_t d = 0; d < dates.size(); ++d) {
                // NaN equals nothing, itself included, so it needs its own check. Other dates
                // compare as whole seconds, since a stored and restored double may differ in its
                // last bits.
                if (std::isnan(c.dates[d]))
                    EXPECT_TRUE(std::isnan(dates[d])) << when << i;
                else
                    EXPECT_EQ(second(dates[d]), second(c.dates[d])) << when << i << " date " << d;
            }
        }
    };
    check("as found: ");
    std::vector<int> reversed(cases.size());
    // Filling from the back gives the highest row first, which turns the list over.
    std::iota(reversed.rbegin(), reversed.rend(), 0);
    m.model.reorder(reversed);
    check("reordered: ");
    // A rename gives a row a new name and identity, and leaves its id and its other values.
    const int row = m.model.rowOfId(ids[1]);
    // This is the row of /large, so its size of 2 to the power of 48, kept beside the row, must
    // survive the rename.
    m.model.setPath(row, "/b2", {9, 1, true, 1});
    cases[1].path = "/b2";
    cases[1].identity = {9, 1, true, 1};
    check("renamed: ");
    // The list stands reversed, so its top five rows are the last five cases, and those are erased
    // from the end of both vectors.
    m.model.removeRows(0, 5);
    cases.erase(cases.end() - 5, cases.end());
    ids.erase(ids.end() - 5, ids.end());
    check("after removals: ");
    // The length is given because a QByteArray made from the literal alone would stop at the NUL
    // and hold only /nul.
    EXPECT_THROW(m.add(QByteArray("/nul\0name", 9)), std::invalid_argument) << "no file name holds a NUL byte";
}

TEST(ResultModel, RenamedRowsAreFoundByTheirIdsInFoundOrder)
{
    Model m;
    std::vector<quint64> ids;
    for (int i = 0; i < 100; ++i)
        ids.push_back(m.add("/f" + QByteArray::number(i)));
    m.model.flush();
    // Renames rows 0, 3, 6 and so on to 99, leaving untouched rows between them, so the lookup by
    // id is tried on both kinds mixed.
    for (int i = 0; i < 100; i += 3)
        m.model.setPath(i, "/renamed" + QByteArray::number(i), {});
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(m.model.rowOfId(ids[std::size_t(i)]), i);
    EXPECT_EQ(m.model.caption(3), "/renamed3");
    EXPECT_EQ(m.model.rowOfPath("/f3"), -1);
    EXPECT_EQ(m.model.rowOfPath("/renamed3"), 3);

    // Another model's ids, and the last list's, name no row here.
    ResultModel other;
    // The path equals the first one's original path, but ids must not overlap between models: one
    // kept from another list has to give -1, not some unrelated row.
    const quint64 foreign = other.append("/f0", {});
    other.flush();
    EXPECT_EQ(m.model.rowOfId(foreign), -1);
    EXPECT_EQ(other.rowOfId(ids[0]), -1);
}
