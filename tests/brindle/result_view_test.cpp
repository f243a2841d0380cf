// The logic behind the Size column, the filter over the found rows, the totals and the undo log.
#include "brindle/logic/path_filter.h"
#include "brindle/logic/result_model.h"
#include "brindle/logic/result_sort.h"
#include "brindle/logic/result_totals.h"
#include "brindle/logic/size_text.h"
#include "brindle/logic/undo_log.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

namespace {

using brindle::PathFilter;
using brindle::ResultColumn;
using brindle::ResultModel;

// A model under a fatal tester with rows of the given paths, sizes 1, 2, 3, ... in that order.
struct Rows {
    // The tester is already attached while this body runs, because both members are built before
    // it, so the appends and the flush are checked for valid model signals too. The rows are
    // flushed here so that tests can read them at once.
    explicit Rows(std::initializer_list<const char *> paths)
    {
        // Counted up before each use, so the first path gets 1. Distinct sizes let a sum or a
        // single size tell which rows it came from.
        quint64 size = 0;
        for (const char *path : paths)
            model.append(QByteArray(path), {1.0, 2.0, 3.0}, {}, ++size);
        model.flush();
    }
    // Goes through rowCount() and caption(), as a view would, so under a filter it yields just the
    // shown rows, in their shown order.
    QStringList shown() const
    {
        QStringList captions;
        for (int row = 0; row < model.rowCount(); ++row)
            captions << model.caption(row);
        return captions;
    }
    // Must stay declared before tester: members are built in this order and destroyed in reverse,
    // so the tester finds a live model at both ends.
    ResultModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST(SizeText, ShortUnitsWithOneDecimalAndTheExactCount)
{
    // 1048575 is one byte short of 1024 KB and would round to "1024.0 KB", so the text has to step
    // up to "1.0 MB". 1288490189 / 2^30 is just over 1.2. The cast on 9 is needed because shifting
    // a plain int by 40 bits is undefined.
    const struct {
        quint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 bytes"}, {1, "1 byte"}, {1023, "1,023 bytes"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
        {1048575, "1.0 MB"}, {1288490189, "1.2 GB"}, {quint64(9) << 40, "9.0 TB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(brindle::sizeText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(brindle::exactSizeText(1288490189), "1,288,490,189 bytes");
}

TEST(ResultModel, SizeColumnShowsShortUnitsAlignedRightWithTheExactCountInItsTooltip)
{
    ResultModel model;
    model.append(QByteArray("/d/a"), {1.0, 2.0, 3.0}, {}, 1536);
    model.flush();
    // Each column is addressed by its enum value, so the test holds if the columns change places.
    const QModelIndex size = model.index(0, int(ResultColumn::Size));
    EXPECT_EQ(model.data(size).toString(), "1.5 KB");
    EXPECT_EQ(model.data(size, Qt::ToolTipRole).toString(), "1,536 bytes");
    // value<Qt::Alignment>() reads the flags type itself; both flags must be set, not AlignRight
    // alone.
    EXPECT_EQ(model.data(size, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(model.rowAt(0).size, 1536u);
    EXPECT_EQ(model.shownSize(), 1536u);
}

TEST(ResultSort, SizeSortsLargestFirstAtItsFirstClickAndLevelSizesKeepTheirOrder)
{
    // Three cases: a click on a new column Size starts descending, a second click on it turns the
    // order round, and moving on to LastWrite starts ascending instead of carrying the descending
    // flag over.
    EXPECT_TRUE(brindle::sortAfterHeaderClick({ResultColumn::Name, false}, ResultColumn::Size).descending);
    EXPECT_FALSE(brindle::sortAfterHeaderClick({ResultColumn::Size, true}, ResultColumn::Size).descending);
    EXPECT_FALSE(brindle::sortAfterHeaderClick({ResultColumn::Size, true}, ResultColumn::LastWrite).descending);

    ResultModel model;
    // Rows 0, 2 and 4 tie at size 5. They stay in that order both ways, so ascending gives 3, 0,
    // 2, 4, 1 and not the mirror image of descending, which would be 3, 4, 2, 0, 1.
    const std::pair<const char *, quint64> rows[] = {{"/a", 5}, {"/b", 9}, {"/c", 5}, {"/d", 0}, {"/e", 5}};
    for (const auto &[path, size] : rows)
        model.append(QByteArray(path), {}, {}, size);
    model.flush();
    const QCollator collator = brindle::makeNameCollator();
    EXPECT_EQ(brindle::sortedOrder(model, {ResultColumn::Size, true}, collator), std::vector<int>({1, 0, 2, 4, 3}));
    EXPECT_EQ(brindle::sortedOrder(model, {ResultColumn::Size, false}, collator), std::vector<int>({3, 0, 2, 4, 1}));
}

TEST(PathFilter, KeepsPathsHoldingTheTextOrMatchingTheWildcard)
{
    const struct {
        const char *text;
        const char *folder;
        const char *name;
        bool kept;
    } cases[] = {
        {"downloads", "/home/ann/Downloads/", "x.iso", true},   // in the folder, case ignored
        {"ISO", "/home/ann/Downloads/", "x.iso", true},          // in the name
        {"ads/x", "/home/ann/Downloads/", "x.iso", true},        // across the folder and the name
        {"nn/Down", "/home/ann/Downloads/", "x.iso", true},
        {"music", "/home/ann/Downloads/", "x.iso", false},
        {"café", "/home/ann/CAFÉ/", "menu", true},              // beyond ASCII, case ignored
        {"é/m", "/home/ann/CAFÉ/", "menu", true},
        {"ann", "/home/ann/", "caf\xc3\xa9", true},
        {"*.iso", "/home/ann/Downloads/", "x.iso", true},        // a wildcard matches the name
        {"*.iso", "/home/x.iso/", "notes", false},
        {"x.*", "/home/ann/", "x", true},                          // by the search's own rules
        {"down*", "/home/ann/Downloads/", "x.iso", false},
        {"*/downloads/*.iso", "/home/ann/Downloads/", "x.iso", true}, // with '/', the whole path
        {"*/downloads/*.iso", "/home/ann/Music/", "x.iso", false},
        {"/home/?nn/*", "/home/ann/a/", "b", true},
    };
    for (const auto &c : cases) {
        const PathFilter filter(QString::fromUtf8(c.text));
        const QByteArray folder(c.folder);
        // matches() takes the folder twice: in the form that filter.folder() makes of it, and as
        // raw bytes. Both must come from the same folder and the same filter.
        EXPECT_EQ(filter.matches(filter.folder(folder), folder, QByteArrayView(c.name)), c.kept)
            << c.text << " on " << c.folder << c.name;
    }
}

TEST(ResultModel, AFilterShowsOnlyTheRowsItKeepsAndEveryIndexIsAShownRow)
{
    // The music rows get sizes 1, 3 and 5, the docs rows 2 and 4.
    Rows r({"/music/a.mp3", "/docs/b.txt", "/music/c.mp3", "/docs/d.txt", "/music/e.mp3"});
    r.model.setFilter(PathFilter("music"));
    EXPECT_EQ(r.shown(), QStringList({"/music/a.mp3", "/music/c.mp3", "/music/e.mp3"}));
    EXPECT_TRUE(r.model.isFiltered());
    EXPECT_EQ(r.model.totalCount(), 5);
    EXPECT_EQ(r.model.shownSize(), 1u + 3 + 5);
    // Shown row 1 is c.mp3, third in the full list; its size 3 proves that the row number was
    // mapped past the hidden b.txt.
    EXPECT_EQ(r.model.rowAt(1).size, 3u);
    // Shown row 2 is e.mp3, at position 4 of the full list, and the id has to lead back to 2, not
    // 4.
    EXPECT_EQ(r.model.rowOfId(r.model.idAt(2)), 2);
    EXPECT_EQ(r.model.rowOfPath("/music/c.mp3"), 1);
    EXPECT_EQ(r.model.rowOfPath("/docs/b.txt"), -1) << "a hidden row is no shown row";

    // Removing a shown row leaves the hidden ones; the rows below it move up.
    r.model.removeRows(0, 2);
    EXPECT_EQ(r.shown(), QStringList({"/music/e.mp3"}));
    // Of five rows a.mp3 and c.mp3 are gone; the hidden b.txt and d.txt still count beside e.mp3.
    EXPECT_EQ(r.model.totalCount(), 3);
    EXPECT_EQ(r.model.shownSize(), 5u);
    EXPECT_EQ(r.model.rowOfPath("/music/e.mp3"), 0);

    // Rows that arrive are shown as the filter decides.
    r.model.append(QByteArray("/music/f.mp3"), {}, {}, 7);
    r.model.append(QByteArray("/docs/g.txt"), {}, {}, 8);
    r.model.flush();
    EXPECT_EQ(r.shown(), QStringList({"/music/e.mp3", "/music/f.mp3"}));

    // A hidden row's path changes too (an undone rename of a file the filter hides).
    EXPECT_TRUE(r.model.replacePath("/docs/b.txt", "/docs/b2.txt", {}));
    // No row, shown or hidden, has this path, so nothing is replaced and the result is false.
    EXPECT_FALSE(r.model.replacePath("/docs/none", "/docs/x", {}));
    // Taking the filter off brings the hidden rows back at their old places, not at the end, and
    // b2.txt keeps the size 2 it had as b.txt.
    r.model.setFilter(std::nullopt);
    EXPECT_EQ(r.shown(), QStringList({"/docs/b2.txt", "/docs/d.txt", "/music/e.mp3", "/music/f.mp3", "/docs/g.txt"}));
    EXPECT_EQ(r.model.shownSize(), 2u + 4 + 5 + 7 + 8);
    r.model.setFilter(PathFilter("docs"));
    r.model.clear();
    EXPECT_FALSE(r.model.isFiltered()) << "a new list starts without a filter";
}

TEST(ResultModel, ASortUnderAFilterOrdersTheShownRowsAndLeavesTheHiddenOnesInPlace)
{
    // The filter shows c, a, b from positions 0, 2 and 4. Sorting refills just these three with a,
    // b, c, while the /x/ rows stay at 1 and 3.
    Rows r({"/m/c", "/x/1", "/m/a", "/x/2", "/m/b"});
    r.model.setFilter(PathFilter("/m/"));
    QItemSelectionModel selection(&r.model);
    selection.select(r.model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows); // "/m/c"
    // The order counts in shown rows, here 1, 2, 0, so it must be computed under the same filter
    // it is applied to.
    brindle::applyOrder(r.model, selection,
                        brindle::sortedOrder(r.model, {ResultColumn::Name, false}, brindle::makeNameCollator()));
    EXPECT_EQ(r.shown(), QStringList({"/m/a", "/m/b", "/m/c"}));
    EXPECT_TRUE(selection.isRowSelected(2)) << "the selection stays with its row";
    r.model.setFilter(std::nullopt);
    EXPECT_EQ(r.shown(), QStringList({"/m/a", "/x/1", "/m/b", "/x/2", "/m/c"}));
}

TEST(ResultTotals, TheTextSaysWhatIsShownAndSelected)
{
    EXPECT_EQ(brindle::totalsText({}), "");
    // The values are rows shown, rows in all, whether a filter is on, bytes shown, rows selected
    // and bytes selected. 3 << 20 is 3145728 bytes, or 3.0 MB. The leading space is part of the
    // text.
    EXPECT_EQ(brindle::totalsText({3, 3, false, 3 << 20, 0, 0}), " 3.0 MB in all");
    EXPECT_EQ(brindle::totalsText({3, 3, false, 3 << 20, 2, 1536}), " 2 selected, 1.5 KB of 3.0 MB");
    EXPECT_EQ(brindle::totalsText({1, 3, true, 1024, 1, 1024}), " 1 of 3 shown; 1 selected, 1.0 KB of 1.0 KB");
    EXPECT_EQ(brindle::totalsText({0, 3, true, 0, 0, 0}), " 0 of 3 shown; 0 bytes in all");
}

TEST(UndoLog, KeepsTheLastOperationThatChangedFilesAndNothingAfterADelete)
{
    brindle::UndoLog log;
    EXPECT_FALSE(log.canUndo());
    EXPECT_EQ(log.caption(), "&Undo");
    log.begin(brindle::UndoKind::Rename, 1);
    log.add({"/a", "/b", {}});
    log.end();
    EXPECT_EQ(log.caption(), "&Undo Rename");

    log.begin(brindle::UndoKind::Move, 1); // a move that moved nothing
    log.end();
    EXPECT_EQ(log.caption(), "&Undo Rename") << "leaves the step before it";

    // Replaces the Rename step: although that one could still be undone, the log now names the
    // trash operation and offers nothing.
    log.cannotUndo(brindle::UndoKind::Trash);
    EXPECT_FALSE(log.canUndo());
    EXPECT_EQ(log.caption(), "Can't &Undo Move to Trash");
    log.cannotUndo(brindle::UndoKind::Delete);
    EXPECT_EQ(log.caption(), "Can't &Undo Delete");

    // A new operation that did change files makes undo possible again after cannotUndo().
    log.begin(brindle::UndoKind::Move, 2);
    log.add({"/c", "/d/c", {}});
    log.add({"/e", "/d/e", {}});
    log.end();
    // take() hands the step out and leaves the log empty, so the same step can't be undone twice.
    const brindle::UndoLog::Step step = log.take();
    EXPECT_EQ(step.kind, brindle::UndoKind::Move);
    EXPECT_EQ(step.files.size(), 2);
    EXPECT_FALSE(log.canUndo()) << "an undo is not undone again";
}
