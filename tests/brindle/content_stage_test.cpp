#include "brindle/logic/content_stage.h"

#include "temp_tree.h"

#include <gtest/gtest.h>

using brindle::ContentMatcher;
using brindle::ContentResult;
using brindle::ContentStage;

namespace {

// Many small files in one folder, every seventh holding the text, and one that cannot be read:
// more files than a batch holds, so that several batches are under way at once.
class ContentStageTest : public ::testing::Test {
protected:
    static constexpr int Files = int(3 * ContentStage::MaxBatchFiles + 17);

    ContentStageTest()
    {
        for (int i = 0; i < Files; ++i)
            tree.createFile(name(i), i % 7 == 0 ? "a line\nthe NEEDLE " + QByteArray::number(i) + '\n' : "nothing\n");
        tree.symlink("loop", "loop");
    }

    static QByteArray name(int i) { return "f" + QByteArray::number(i); }

    // Hands every file over in order, "loop" after the first and a file of a folder that is gone
    // after the second; false once the stage stopped.
    bool addAll(ContentStage &stage)
    {
        for (int i = 0; i < Files; ++i) {
            platform::DirEntry entry;
            entry.name = name(i);
            entry.size = 40;
            if (!stage.add({tree.path(""), entry}))
                return false;
            if (i == 0 && !stage.add({tree.path(""), platform::DirEntry{"loop"}}))
                return false;
            // A folder gone since the walk listed it: its file is no longer there to be searched.
            if (i == 1 && !stage.add({tree.path("gone/"), platform::DirEntry{"f1"}}))
                return false;
        }
        return true;
    }

    const std::shared_ptr<const ContentMatcher> matcher = ContentMatcher::compile({QStringLiteral("needle")}).matcher;
    TempTree tree;
};

TEST_F(ContentStageTest, MatchesComeBackInTheOrderTheFilesCameWithTheirLines)
{
    QList<QByteArray> matched, notRead;
    ContentStage::Receiver receiver;
    receiver.matched = [&](ContentStage::File &&file, ContentResult &&result) {
        matched.append(file.entry.name);
        EXPECT_EQ(result.lineNumber, 2);
        EXPECT_EQ(result.line.toStdString(), "the NEEDLE " + file.entry.name.mid(1).toStdString());
        return true;
    };
    receiver.notRead = [&](const ContentStage::File &file, int) { notRead.append(file.entry.name); };
    ContentStage stage(platform::workerPool(), matcher, std::move(receiver));
    ASSERT_TRUE(addAll(stage));
    ASSERT_TRUE(stage.finish());

    QList<QByteArray> expected;
    for (int i = 0; i < Files; i += 7)
        expected.append(name(i));
    EXPECT_EQ(matched, expected);
    EXPECT_EQ(notRead, QList<QByteArray>{"loop"});
    EXPECT_EQ(stage.notReadCount(), 1);
}

TEST_F(ContentStageTest, AReceiverThatSaysStopEndsTheSearch)
{
    int matched = 0;
    ContentStage::Receiver receiver;
    receiver.matched = [&](ContentStage::File &&, ContentResult &&) { return ++matched < 3; };
    ContentStage stage(platform::workerPool(), matcher, std::move(receiver));
    const bool added = addAll(stage);
    EXPECT_FALSE(added && stage.finish());
    EXPECT_EQ(matched, 3);
    EXPECT_FALSE(stage.add({tree.path(""), platform::DirEntry{name(0)}}));
}

TEST_F(ContentStageTest, TheStopTestEndsTheSearchAtTheFirstHandBack)
{
    int matched = 0;
    ContentStage::Receiver receiver;
    receiver.shouldStop = [] { return true; };
    receiver.matched = [&](ContentStage::File &&, ContentResult &&) { return ++matched, true; };
    ContentStage stage(platform::workerPool(), matcher, std::move(receiver));
    const bool added = addAll(stage);
    EXPECT_FALSE(added && stage.finish());
    EXPECT_LE(matched, 1); // at most the head batch's, handed back before the first test
}

} // namespace
