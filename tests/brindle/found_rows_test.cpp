// The rows' files are acted upon only as the search found them: a folder swapped for a link, or
// a file swapped for a folder, after the search is skipped with the reason, and the file the new
// path names is left alone.
#include "brindle/forms/main_form.h"
#include "brindle/logic/result_model.h"
#include "platform/fs/found_file.h"
#include "platform/widgets/message_box.h"
#include "result_list_fixture.h"
#include "support/other_user.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using platform::MessageButton;

namespace {

class FoundRowsTest : public ResultListFixture {
protected:
    // A row for the file at `relative`, with the identity the search records.
    void addFoundRow(const QByteArray &relative)
    {
        const QByteArray file = root() + '/' + relative;
        const auto identity = platform::entryIdentity(AT_FDCWD, file.constData());
        ASSERT_TRUE(identity);
        form().ListView1Items->append(file, {1.0, 2.0, 3.0}, *identity);
        form().ListView1Items->flush();
        form().ListView1->selectionModel()->select(form().ListView1Items->index(0, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    struct Action {
        const char *verb;
        std::function<void(TMainForm &)> run;
    };
    static std::vector<Action> actions(const QByteArray &target)
    {
        return {
            {"delete", [](TMainForm &f) { f.DeleteButtonClick(); }},
            {"move", [target](TMainForm &f) { f.CurrentPath = target; f.CopyMove(brindle::Transfer::Move); }},
            {"copy", [target](TMainForm &f) { f.CurrentPath = target; f.CopyMove(brindle::Transfer::Copy); }},
        };
    }

    // Runs `action` on the one row, answering Yes and then Ok to the failure it must report.
    void expectSkipped(const Action &action, const QByteArray &file)
    {
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes, MessageButton::Ok});
        action.run(form());
        ASSERT_EQ(boxes.asked().size(), 2);
        EXPECT_EQ(boxes.asked()[1].text, "Couldn't " + QString(action.verb) + ' ' + QString::fromUtf8(file));
        EXPECT_EQ(boxes.asked()[1].detail, platform::noLongerFoundReason());
        EXPECT_EQ(form().ListView1Items->rowCount(), 1) << "the row stays";
    }
};

TEST_F(FoundRowsTest, AFolderSwappedForALinkAfterTheSearchLeavesTheFileItNowLeadsToAlone)
{
    // Root searched a folder of another user's, who then put a link to a folder of root's with
    // a file of the same name in the place of the found file's folder.
    const bool superuser = ::geteuid() == 0;
    for (const Action &action : actions(root() + "/dst")) {
        SCOPED_TRACE(action.verb);
        for (const char *folder : {"x", "x/evil", "x/evil/x", "mine", "dst"})
            mkdir(folder);
        writeFile("x/evil/x/file", "found");
        writeFile("mine/file", "root's own");
        form().ListView1Items->clear();
        addFoundRow("x/evil/x/file");
        if (superuser) {
            for (const char *folder : {"x/evil", "x/evil/x"})
                ASSERT_EQ(::chown((root() + '/' + folder).constData(), test_support::Nobody, test_support::Nobody), 0);
        }
        // The other user works in their folder alone, reached through a descriptor of it.
        const int evil = ::open((root() + "/x/evil").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(evil, 0);
        const QByteArray mine = root() + "/mine";
        const int swapped = test_support::inChild(superuser ? std::optional(test_support::Nobody) : std::nullopt, [&] {
            if (::renameat(evil, "x", evil, "old") != 0 || ::symlinkat(mine.constData(), evil, "x") != 0)
                return errno;
            return 0;
        });
        ::close(evil);
        ASSERT_EQ(swapped, 0) << std::strerror(swapped);

        expectSkipped(action, root() + "/x/evil/x/file");
        EXPECT_EQ(contentOf(root() + "/mine/file"), "root's own");
        EXPECT_EQ(contentOf(root() + "/x/evil/old/file"), "found");
        EXPECT_FALSE(exists(root() + "/dst/file"));
        ::unlink((root() + "/x/evil/x").constData());
        ::unlink((root() + "/x/evil/old/file").constData());
        ::rmdir((root() + "/x/evil/old").constData());
    }
}

TEST_F(FoundRowsTest, AFolderThatTookTheFilesPlaceIsNeitherMovedNorCopiedNorDeleted)
{
    for (const Action &action : actions(root() + "/dst")) {
        SCOPED_TRACE(action.verb);
        mkdir("src");
        mkdir("dst");
        writeFile("src/f", "found");
        form().ListView1Items->clear();
        addFoundRow("src/f");
        ASSERT_EQ(::unlink((root() + "/src/f").constData()), 0);
        mkdir("src/f");
        writeFile("src/f/inside", "a folder's file");

        expectSkipped(action, root() + "/src/f");
        EXPECT_EQ(contentOf(root() + "/src/f/inside"), "a folder's file");
        EXPECT_FALSE(exists(root() + "/dst/f"));
        ::unlink((root() + "/src/f/inside").constData());
        ::rmdir((root() + "/src/f").constData());
    }
}

} // namespace
