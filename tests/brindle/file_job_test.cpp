// The file job without the window: its walk over a temporary tree, the rows it takes away, the
// questions it asks through a fake answerer, and the answer of a call that comes after Cancel.
#include "brindle/logic/file_job.h"

#include "brindle/logic/result_model.h"
#include "support/stuck_calls.h"
#include "support/test_calls.h"
#include "brindle/temp_tree.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using brindle::FileAction;
using brindle::FileJob;
using brindle::JobItem;

namespace {

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// A tree, a result list over its files, and a job's loop and questions without the window.
class FileJobTest : public ::testing::Test {
protected:
    FileJobTest() : m_previousDataHome(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
        tree.mkdir("src");
        tree.mkdir("dst");
    }
    ~FileJobTest() override { qputenv("XDG_DATA_HOME", m_previousDataHome); }

    // Files in src/ with a row each, in this order; a name starting "missing" gets a row only.
    void addFiles(const QList<QByteArray> &names)
    {
        for (const QByteArray &name : names) {
            const QByteArray path = tree.path("src/" + name);
            if (!name.startsWith("missing"))
                tree.createFile("src/" + name, name);
            model.append(path, {1.0, 2.0, 3.0}, platform::namedEntryIdentity(path).value_or(platform::FileIdentity{}));
        }
        model.flush();
    }

    // Runs a job of `action` over every row, bottom row first, answering its questions from
    // `answers` (true: Abort) and noting them; in `loop`, or with `wholeRuns` in a loop that
    // hands the files over in runs as the window's does.
    void run(FileAction action, QList<bool> answers = {}, bool wholeRuns = false)
    {
        QList<JobItem> items;
        for (int row = model.rowCount() - 1; row >= 0; --row)
            items.append({model.pathAt(row), model.identityAt(row), model.idAt(row), row});
        brindle::JobWindow window;
        window.itemAt = [&](qsizetype i) {
            return model.rowOfId(items[i].rowId, items[i].rowHint) >= 0 ? std::optional(items[i]) : std::nullopt;
        };
        window.askAbort = [&](const JobItem &item, const platform::FileResult &reason) {
            asked.append(item.path);
            reasons.append(reason.reason());
            return !answers.isEmpty() && answers.takeFirst();
        };
        window.done = [&](const JobItem &item, int, const brindle::JobOutcome &outcome) {
            done.append(item.path);
            trashed.append(outcome.trashed);
            if (done.size() == cancelAfterDone)
                cancelled = true;
        };
        window.lateRowsRemoved = [this] { ++lateRemovals; };
        brindle::JobTarget target;
        if (action == FileAction::Copy || action == FileAction::Move)
            target = {tree.path("dst"), std::make_shared<const platform::UniqueFd>(platform::openNamedFolder(tree.path("dst"))),
                      platform::FileResult::success()};
        brindle::OperationLoop windowLoop{testCalls(), brindle::PumpPolicy::WhenDue, [] { return false; },
                                          [this] { return cancelled; }};
        FileJob(wholeRuns ? windowLoop : loop, model, action, std::move(window), std::move(target)).run(items.size());
    }

    QList<QByteArray> rows() const
    {
        QList<QByteArray> paths;
        for (int row = 0; row < model.rowCount(); ++row)
            paths.append(model.pathAt(row).mid(tree.root().size()));
        return paths;
    }

    TempTree tree;
    QTemporaryDir m_dataHome;
    QByteArray m_previousDataHome;
    brindle::ResultModel model{nullptr, [](platform::DateTime) { return QString(); }};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    bool cancelled = false;
    qsizetype cancelAfterDone = -1; // Cancel once this many files were reported done
    brindle::OperationLoop loop{testCalls(), brindle::PumpPolicy::EveryPoll, [] { return false; }, [this] { return cancelled; }};
    QList<QByteArray> asked, done;
    QStringList reasons;
    QList<platform::TrashEntry> trashed;
    int lateRemovals = 0;
};

struct ActionCase {
    const char *name;
    FileAction action;
    bool takesRows;  // the rows of the files acted upon leave the list
    bool keepsSource; // the file stays where it was
    const char *lands; // where the file goes: "dst", "trash" or nothing
};

class FileJobActions : public FileJobTest, public ::testing::WithParamInterface<ActionCase> {};

} // namespace

TEST_P(FileJobActions, ActsOnEachFileBottomFirstAsksAboutFailuresAndAbortStops)
{
    const ActionCase &c = GetParam();
    addFiles({"a", "missing-b", "c", "missing-d", "e"});
    run(c.action, {false, true}); // OK about missing-d, then Abort about missing-b
    EXPECT_EQ(asked, QList<QByteArray>({tree.path("src/missing-d"), tree.path("src/missing-b")}));
    EXPECT_EQ(reasons.value(0), QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(done, QList<QByteArray>({tree.path("src/e"), tree.path("src/c")}));
    EXPECT_TRUE(exists(tree.path("src/a"))) << "Abort ends the walk before the rows above";
    for (const char *name : {"c", "e"}) {
        EXPECT_EQ(exists(tree.path(QByteArray("src/") + name)), c.keepsSource) << name;
        if (QByteArray(c.lands) == "dst") {
            EXPECT_TRUE(exists(tree.path(QByteArray("dst/") + name))) << name;
        } else if (QByteArray(c.lands) == "trash") {
            EXPECT_TRUE(exists(QFile::encodeName(m_dataHome.path()) + "/Trash/files/" + name)) << name;
        }
    }
    if (c.takesRows) {
        EXPECT_EQ(rows(), QList<QByteArray>({"src/a", "src/missing-b", "src/missing-d"}));
    } else {
        EXPECT_EQ(rows().size(), 5);
    }
}

INSTANTIATE_TEST_SUITE_P(, FileJobActions,
                         ::testing::Values(ActionCase{"Delete", FileAction::Delete, true, false, ""},
                                           ActionCase{"Trash", FileAction::Trash, true, false, "trash"},
                                           ActionCase{"Copy", FileAction::Copy, false, true, "dst"},
                                           ActionCase{"Move", FileAction::Move, true, false, "dst"}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(FileJobTest, AFileReplacedSinceTheSearchIsLeftAloneAndNamedSo)
{
    addFiles({"a", "b"});
    // b is now another file under the same name.
    tree.createFile("src/other", "new");
    ASSERT_EQ(::rename(tree.path("src/other").constData(), tree.path("src/b").constData()), 0);
    for (const FileAction action : {FileAction::Delete, FileAction::Trash, FileAction::Move}) {
        asked.clear();
        reasons.clear();
        run(action);
        EXPECT_EQ(asked, QList<QByteArray>({tree.path("src/b")}));
        EXPECT_EQ(reasons.value(0), platform::noLongerFoundReason());
        EXPECT_TRUE(exists(tree.path("src/b")));
        EXPECT_EQ(rows(), QList<QByteArray>({"src/b"}));
        model.append(tree.path("src/a"), {1.0, 2.0, 3.0}); // a row for the next action to go on past
        model.flush();
        tree.createFile("src/a", "a");
    }
}

TEST_F(FileJobTest, AWalkOverManyFilesOfOneFolderLeavesEachChangedFileAlone)
{
    // Long runs through one folder, which the walk reads once for their checks.
    QList<QByteArray> names;
    for (int i = 0; i < 60; ++i)
        names.append("f" + QByteArray::number(i));
    addFiles(names);
    tree.createFile("src/other", "another file");
    ASSERT_EQ(::rename(tree.path("src/other").constData(), tree.path("src/f12").constData()), 0);
    ASSERT_EQ(::unlink(tree.path("src/f30").constData()), 0);
    ASSERT_EQ(::symlink("f0", tree.path("src/f30").constData()), 0);
    ASSERT_EQ(::unlink(tree.path("src/f47").constData()), 0);
    ASSERT_EQ(::mkdir(tree.path("src/f47").constData(), 0755), 0);
    run(FileAction::Delete, {}, true);
    EXPECT_EQ(asked, QList<QByteArray>({tree.path("src/f47"), tree.path("src/f30"), tree.path("src/f12")}));
    EXPECT_EQ(reasons, QStringList(3, platform::noLongerFoundReason()));
    EXPECT_EQ(rows(), QList<QByteArray>({"src/f12", "src/f30", "src/f47"}));
    EXPECT_TRUE(exists(tree.path("src/f12")) && exists(tree.path("src/f30")) && exists(tree.path("src/f47")));
    EXPECT_FALSE(exists(tree.path("src/f0")));
}

TEST(ChosenFiles, ARunCountsTheFilesOfEachFolderThatFollowOneAnother)
{
    const QList<QByteArray> paths = {"/r/a/1", "/r/a/2", "gone", "/r/a/3", "/r/ab/1", "/r/a/4", "bare", "other"};
    const auto fileOf = [&](qsizetype i) -> std::optional<JobItem> {
        if (paths[i] == "gone")
            return std::nullopt;
        return JobItem{paths[i], {}, 0, -1};
    };
    const auto pathsOf = [](const brindle::FileRun &run) {
        QList<QByteArray> of;
        for (const JobItem &file : run.files)
            of.append(file.path);
        return of;
    };
    brindle::ChosenFiles chosen;
    chosen.chooseMore(paths.size(), 3, fileOf);
    EXPECT_EQ(chosen.taken, QList<qsizetype>({0, 1, 3})) << "three files, the gone item passed over";
    chosen.chooseMore(paths.size(), 100, fileOf);
    EXPECT_EQ(chosen.end, paths.size());
    // An item that is gone between two files of a folder does not part them.
    EXPECT_EQ(chosen.first(100).sameFolderAhead, (std::vector<qsizetype>{3, 2, 1, 1, 1, 2, 1}));
    EXPECT_EQ(chosen.first(2).sameFolderAhead, (std::vector<qsizetype>{2, 1})) << "a run counts its own files";

    // Done with two files, the walk goes on at the next one chosen, past the gone item.
    chosen.drop(2);
    EXPECT_EQ(chosen.begin, 3);
    EXPECT_EQ(pathsOf(chosen.first(2)), QList<QByteArray>({"/r/a/3", "/r/ab/1"}));

    struct Case {
        const char *name;
        qsizetype changed; // the item whose file came or went; -1: none
        bool stands;
    } cases[] = {
        {"nothing changed", -1, true},
        {"a chosen file gone", 5, false},
        {"an item gone when chosen has a file again", 2, true}, // before the walk's place: visited
        {"the last item has no file now", 7, false},
    };
    for (const Case &c : cases) {
        const bool stands = chosen.stillChosen([&](qsizetype i) { return (fileOf(i).has_value()) != (i == c.changed); });
        EXPECT_EQ(stands, c.stands) << c.name;
    }
}

TEST_F(FileJobTest, TheTrashEntryOfEachFileComesBackAndPutsItBack)
{
    addFiles({"a"});
    run(FileAction::Trash);
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_EQ(trashed[0].originalPath, tree.path("src/a"));
    EXPECT_FALSE(exists(tree.path("src/a")));
    ASSERT_TRUE(platform::restoreFromTrash(trashed[0]));
    EXPECT_TRUE(exists(tree.path("src/a")));
}

// A walk over several runs, the rows of each leaving the list in batches, that stops on Cancel
// leaves a row for each file left, and for no other.
TEST_F(FileJobTest, ACancelAfterSeveralRunsLeavesARowForEachFileLeftAndNoOther)
{
    QList<QByteArray> names;
    for (int i = 0; i < 3 * int(brindle::RunLength); ++i)
        names.append("f" + QByteArray::number(i));
    addFiles(names);
    cancelAfterDone = brindle::RunLength + 10;
    run(FileAction::Delete, {}, true);
    EXPECT_GE(done.size(), cancelAfterDone);
    EXPECT_LT(done.size(), names.size()) << "Cancel stopped the walk";
    EXPECT_EQ(rows().size() + done.size(), names.size());
    for (const QByteArray &row : rows())
        ASSERT_TRUE(exists(tree.root() + row)) << row.constData();
    for (const QByteArray &path : done)
        ASSERT_FALSE(exists(path)) << path.constData();
}

// A call held midway until after Cancel, then let go: its file goes after all, and its row with
// it when the answer comes.
TEST_F(FileJobTest, ACallThatCompletesAfterCancelStillTakesItsRowAway)
{
    // (An abandoned copy stops at its next slice instead, and takes no row away anyway.)
    for (const FileAction action : {FileAction::Delete, FileAction::Trash, FileAction::Move}) {
        SCOPED_TRACE(int(action));
        model.clear();
        cancelled = false;
        lateRemovals = 0;
        addFiles({"a", "stuck", "c"});
        {
            StuckCalls stuck("src/stuck", 1); // the call begins, then its file does not answer
            const auto cancel = stuck.whenHeld([this] { cancelled = true; });
            run(action);
            EXPECT_EQ(stuck.held(), 1);
            EXPECT_EQ(rows().size(), 2) << "c went, the walk stopped at stuck";
            EXPECT_TRUE(exists(tree.path("src/stuck")));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == QList<QByteArray>({"src/a"}); })) << rows().join(' ').constData();
        EXPECT_FALSE(exists(tree.path("src/stuck")));
        EXPECT_EQ(lateRemovals, 1);
        ::unlink(tree.path("dst/c").constData());
        ::unlink(tree.path("dst/stuck").constData());
    }
}
