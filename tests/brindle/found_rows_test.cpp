// The rows' files are acted upon only as the search found them: a folder swapped for a link, or
// a file swapped for a folder, after the search is skipped with the reason, and the file the new
// path names is left alone. The links in the path of a folder the user listed, or chose as a
// target, are theirs: the actions follow those.
#include "brindle/forms/main_form.h"
#include "brindle/logic/rename_target.h"
#include "brindle/logic/result_model.h"
#include "platform/fs/found_file.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"
#include "result_list_fixture.h"
#include "support/other_user.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QListWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>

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

// A folder reached through links, as on a system whose /bin leads to /usr/bin or whose home is
// reached through a link: "real/sub" holds the files, "link" leads to "real" and "up" to the
// drive's folder, so "up/real" is a folder whose parent is a link. Files may go to "dst", chosen
// through the link "dstlink".
class ListedLinksTest : public FoundRowsTest {
protected:
    ListedLinksTest() : m_previousDataHome(qgetenv("XDG_DATA_HOME"))
    {
        // The trash on the drive's own file system.
        qputenv("XDG_DATA_HOME", root() + "/share");
    }
    ~ListedLinksTest() override { qputenv("XDG_DATA_HOME", m_previousDataHome); }

    // Makes the folders and links afresh.
    void makeFolders()
    {
        for (const char *link : {"link", "up", "dstlink"})
            ::unlink((root() + '/' + link).constData());
        for (const char *folder : {"real", "dst", "mine", "share"})
            QDir(QString::fromUtf8(root() + '/' + folder)).removeRecursively();
        for (const char *folder : {"real/sub", "dst", "mine", "share"})
            mkdir(folder);
        writeFile("real/sub/f.txt", "found");
        writeFile("mine/f.txt", "the user's own");
        for (const auto &[link, to] : {std::pair("link", "real"), std::pair("up", "."), std::pair("dstlink", "dst")})
            ASSERT_EQ(::symlink(to, (root() + '/' + link).constData()), 0);
    }

    // Searches `listed` for every file below it, as the Search button does, and selects the
    // first row.
    void search(const QByteArray &listed)
    {
        TMainForm &f = form();
        f.ListBox1->clear();
        auto *item = new QListWidgetItem(QString::fromUtf8(listed), f.ListBox1);
        item->setData(brindle::BytesRole, listed);
        f.FilterTypeComboBox->setCurrentIndex(0);
        f.IncludeSubCheckBox->setChecked(true);
        f.PagePauseCheckBox->setChecked(false);
        {
            platform::ScriptedMessageBoxes boxes(messageBoxes());
            f.SearchButtonClick();
        }
        ASSERT_EQ(f.ListView1Items->rowCount(), 1);
        select({0});
    }

    QByteArray m_previousDataHome;
};

TEST_F(ListedLinksTest, TheFilesOfAListedFolderReachedThroughLinksAreActedUpon)
{
    struct Case {
        const char *name;
        std::function<void(TMainForm &, const QByteArray &listed)> run;
        QList<QByteArray> present, absent; // below the drive, afterwards
    } cases[] = {
        {"delete", [](TMainForm &f, const QByteArray &) { f.DeleteButtonClick(); }, {}, {"real/sub/f.txt"}},
        {"move to trash", [](TMainForm &f, const QByteArray &) { f.MoveToTrash1Click(); },
         {"share/Trash/files/f.txt"}, {"real/sub/f.txt"}},
        {"rename",
         [](TMainForm &f, const QByteArray &listed) {
             QString text = QString::fromUtf8(listed + "/sub/g.txt");
             f.ListView1Edited({f.ListView1Items->idAt(0), 0, f.ListView1Items->pathAt(0),
                                f.ListView1Items->identityAt(0)}, text);
         },
         {"real/sub/g.txt"}, {"real/sub/f.txt"}},
        {"copy into a folder chosen through a link",
         [this](TMainForm &f, const QByteArray &) {
             f.CurrentPath = root() + "/dstlink";
             f.CopyMove(brindle::Transfer::Copy);
         },
         {"dst/f.txt", "real/sub/f.txt"}, {}},
        {"move into a folder chosen through a link",
         [this](TMainForm &f, const QByteArray &) {
             f.CurrentPath = root() + "/dstlink";
             f.CopyMove(brindle::Transfer::Move);
         },
         {"dst/f.txt"}, {"real/sub/f.txt"}},
        {"Copy, then a move from the copy list",
         [this](TMainForm &f, const QByteArray &) {
             f.Copy1Click();
             f.CurrentPath = root() + "/dstlink";
             f.CopyPaste(brindle::Transfer::Move);
         },
         {"dst/f.txt"}, {"real/sub/f.txt"}},
        {"a rename into a folder chosen through a link, undone, then a delete",
         [this](TMainForm &f, const QByteArray &) {
             QString text = QString::fromUtf8(root() + "/dstlink/g.txt");
             f.ListView1Edited({f.ListView1Items->idAt(0), 0, f.ListView1Items->pathAt(0),
                                f.ListView1Items->identityAt(0)}, text);
             f.Undo1Click();
             select({0});
             f.DeleteButtonClick();
         },
         {}, {"real/sub/f.txt", "dst/g.txt"}},
        {"a move undone, then a delete",
         [this](TMainForm &f, const QByteArray &) {
             f.CurrentPath = root() + "/dstlink";
             f.CopyMove(brindle::Transfer::Move);
             f.Undo1Click();
             select({0});
             f.DeleteButtonClick();
         },
         {}, {"real/sub/f.txt", "dst/f.txt"}},
    };
    for (const char *listed : {"link", "up/real"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(listed);
            makeFolders();
            search(root() + '/' + listed);

            // Only the confirmations are asked: no file fails.
            platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes, MessageButton::Yes});
            c.run(form(), root() + '/' + listed);
            for (const QString &text : boxes.texts())
                EXPECT_TRUE(text.startsWith("Do you wish")) << qPrintable(text);
            for (const QByteArray &file : c.present)
                EXPECT_TRUE(exists(root() + '/' + file)) << file.constData();
            for (const QByteArray &file : c.absent)
                EXPECT_FALSE(exists(root() + '/' + file)) << file.constData();
            EXPECT_EQ(contentOf(root() + "/mine/f.txt"), "the user's own");
        }
    }
}

TEST_F(ListedLinksTest, ALinkSwappedInBelowAListedFolderReachedThroughALinkIsNotFollowed)
{
    for (const char *listed : {"link", "up/real"}) {
        for (const Action &action : actions(root() + "/dstlink")) {
            SCOPED_TRACE(action.verb);
            SCOPED_TRACE(listed);
            makeFolders();
            search(root() + '/' + listed);
            ASSERT_EQ(::rename((root() + "/real/sub").constData(), (root() + "/real/old").constData()), 0);
            ASSERT_EQ(::symlink("../mine", (root() + "/real/sub").constData()), 0);

            expectSkipped(action, root() + '/' + listed + "/sub/f.txt");
            EXPECT_EQ(contentOf(root() + "/mine/f.txt"), "the user's own");
            EXPECT_EQ(contentOf(root() + "/real/old/f.txt"), "found");
            EXPECT_FALSE(exists(root() + "/dst/f.txt"));
        }
    }
}

} // namespace
