// The command line: options, the folders Brindle starts on, and what it says about bad names.
#include "brindle/logic/command_line.h"
#include "form_fixture.h"
#include "support/stuck_calls.h"
#include "temp_tree.h"

#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

using brindle::parseCommandLine;

// In these rows an argument ends in one place: a flag, unknownOptions or names. A "--" goes
// nowhere itself but turns what follows into names, so {"--", "--help", "-x"} leaves help false
// and yields two names. Repeated names stay here; dropping duplicates is left to
// resolveStartFolders.
TEST(CommandLine, OptionsAndNames)
{
    struct Case {
        const char *name;
        QList<QByteArray> arguments;
        bool help, version;
        QList<QByteArray> unknown, names;
    };
    const Case cases[] = {
        {"nothing", {}, false, false, {}, {}},
        {"folders in order", {"b", "/a", "b"}, false, false, {}, {"b", "/a", "b"}},
        {"short help", {"-h"}, true, false, {}, {}},
        {"long help among folders", {"x", "--help"}, true, false, {}, {"x"}},
        {"version", {"--version"}, false, true, {}, {}},
        {"unknown options", {"-x", "--verbose", "y"}, false, false, {"-x", "--verbose"}, {"y"}},
        {"a lone dash is a name", {"-"}, false, false, {}, {"-"}},
        {"names after a double dash", {"--", "--help", "-x"}, false, false, {}, {"--help", "-x"}},
    };
    for (const Case &c : cases) {
        const brindle::CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.help, c.help) << c.name;
        EXPECT_EQ(line.version, c.version) << c.name;
        EXPECT_EQ(line.unknownOptions, c.unknown) << c.name;
        EXPECT_EQ(line.names, c.names) << c.name;
    }
}

TEST(CommandLine, ArgumentsComeAsTheirBytes)
{
    // The arguments of main are writable char pointers, hence arrays instead of literals. The byte
    // \xe9 alone is not valid UTF-8 and must come through unchanged, since a folder's name on disk
    // is bytes too. The count of 3 includes the program's name, which the result leaves out.
    char program[] = "Brindle", first[] = "caf\xe9", second[] = "--help";
    char *argv[] = {program, first, second, nullptr};
    EXPECT_EQ(brindle::argumentsOf(3, argv), QList<QByteArray>({"caf\xe9", "--help"}));
}

TEST(CommandLine, HelpAndVersionTexts)
{
    EXPECT_EQ(brindle::versionText(), "Brindle 1.0\n");
    const QString help = brindle::helpText();
    EXPECT_TRUE(help.startsWith("Usage: Brindle [FOLDER...]\n"));
    EXPECT_TRUE(help.contains("--help")) << help.toStdString();
    EXPECT_TRUE(help.contains("--version")) << help.toStdString();
    EXPECT_TRUE(help.endsWith('\n'));
    EXPECT_EQ(brindle::unknownOptionMessage("-q"),
              "Brindle: unknown option '-q'\nTry 'Brindle --help' for more information.\n");
    EXPECT_EQ(brindle::notAFolderMessage("/no/such"), "Brindle: not a folder, skipped: /no/such\n");
    // A hostile name cannot split the line or send the terminal its escapes.
    EXPECT_EQ(brindle::notAFolderMessage("a\nb\x1b[2J\xe2\x80\xae" "c"),
              "Brindle: not a folder, skipped: a\\nb\\x1B[2J\\u202Ec\n");
    EXPECT_EQ(brindle::unknownOptionMessage("-\r"),
              "Brindle: unknown option '-\\r'\nTry 'Brindle --help' for more information.\n");
}

// The program itself: the toolkit never reads its own options out of the command line.
TEST(CommandLine, ToolkitOptionsAreFolderNamesOrUnknownOptions)
{
    // An empty working folder, so that names such as "real" and "none" cannot happen to exist and
    // be accepted.
    const TempTree tree;
    QProcess program;
    program.setWorkingDirectory(QString::fromUtf8(tree.root()));
    program.setProcessChannelMode(QProcess::MergedChannels);

    // Before a "--" they are options the program does not know, which end it.
    program.start(QStringLiteral(BRINDLE_EXECUTABLE), {"-reverse"});
    // If the toolkit took -reverse for itself, the window would open and the program would not
    // end, so running out of time here is the failure being looked for.
    ASSERT_TRUE(program.waitForFinished(30000)) << "the window opened";
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_EQ(program.readAll(), brindle::unknownOptionMessage("-reverse"));

    // After it they are folders (here missing ones); "-platform none" would end the program.
    program.start(QStringLiteral(BRINDLE_EXECUTABLE), {"--", "-style", "real", "-platform", "none", "-reverse"});
    ASSERT_TRUE(program.waitForStarted());
    // Output arrives in pieces of any size, so it is collected and searched as a whole. The loop
    // for a name ends when its message is there, when the program has ended, or after 30 seconds
    // without output.
    QByteArray messages;
    for (const char *name : {"-style", "real", "-platform", "none", "-reverse"}) {
        const QByteArray expected = brindle::notAFolderMessage(name);
        while (!messages.contains(expected) && program.state() == QProcess::Running
               && program.waitForReadyRead(30000))
            messages += program.readAll();
        EXPECT_TRUE(messages.contains(expected)) << name << " in " << messages.toStdString();
    }
    // Five bad names are reported and skipped, yet the program goes on, unlike with an unknown
    // option.
    EXPECT_EQ(program.state(), QProcess::Running) << "the window is open";
    // Nobody closes the window, so the process is killed, and waited for so that it is gone before
    // its QProcess and working folder are.
    program.kill();
    program.waitForFinished();
}

class StartFoldersTest : public ::testing::Test {
protected:
    StartFoldersTest()
    {
        for (const char *dir : {"a", "b", "a/sub", "caf\xe9"})
            m_tree.mkdir(dir);
        m_tree.createFile("file.txt");
    }
    // The last character is the slash that ends the tree's root; without it, root() + "/a" has a
    // single slash, as the resolved folders do.
    QByteArray root() const { return m_tree.root().chopped(1); }
    // Passes the tree as the current directory, so relative names do not depend on where the tests
    // are run.
    brindle::StartFolders resolve(const QList<QByteArray> &names) const
    {
        return brindle::resolveStartFolders(testCalls(), names, root());
    }

    TempTree m_tree;
};

TEST_F(StartFoldersTest, FoldersAreMadeAbsoluteAndListedOnceInOrder)
{
    // Eight names give four folders: "b" and "b/." are one, and "a", "./a/", the doubled slash and
    // "a/sub/.." are another. The place in the list is that of the first mention.
    const brindle::StartFolders start =
        resolve({"b", "a", "./a/", root() + "//a", "a/sub/..", "a/sub", "caf\xe9", "b/."});
    EXPECT_EQ(start.folders, QList<QByteArray>({root() + "/b", root() + "/a", root() + "/a/sub", root() + "/caf\xe9"}));
    EXPECT_TRUE(start.rejected.isEmpty());
}

TEST_F(StartFoldersTest, NamesThatAreNotFoldersAreRejectedOnceEach)
{
    // Rejected names are compared as they were typed: "missing" is reported once, while file.txt
    // appears twice because its two spellings differ. An empty name is rejected, not taken for the
    // current directory.
    const brindle::StartFolders start =
        resolve({"missing", "file.txt", "a", "missing", "", root() + "/file.txt"});
    EXPECT_EQ(start.folders, QList<QByteArray>({root() + "/a"}));
    EXPECT_EQ(start.rejected, QList<QByteArray>({"missing", "file.txt", "", root() + "/file.txt"}));
}

TEST_F(StartFoldersTest, TheRootStaysTheRoot)
{
    EXPECT_EQ(brindle::resolveStartFolders(testCalls(), {"/", "//", "/.."}, root()).folders, QList<QByteArray>({"/"}));
}

TEST_F(StartFoldersTest, RelativeNamesWithoutACurrentDirectoryAreRejected)
{
    // With an empty current directory there is nothing to put before "a", but an absolute name
    // still resolves.
    const brindle::StartFolders start = brindle::resolveStartFolders(testCalls(), {"a", root() + "/a"}, {});
    EXPECT_EQ(start.folders, QList<QByteArray>({root() + "/a"}));
    EXPECT_EQ(start.rejected, QList<QByteArray>({"a"}));
}

TEST_F(StartFoldersTest, AFolderWhoseFileSystemDoesNotAnswerIsSkippedAfterTheWait)
{
    m_tree.mkdir("stuck");
    StuckCalls stuck("/stuck");
    // The wait is cut to 50 milliseconds to keep the test short. Names after the silent one are
    // still resolved, and both spellings of it go to unanswered, apart from rejected.
    const brindle::StartFolders start =
        brindle::resolveStartFolders(testCalls(), {"a", "stuck", "file.txt", "stuck/", "b"}, root(), std::chrono::milliseconds(50));
    EXPECT_EQ(start.folders, QList<QByteArray>({root() + "/a", root() + "/b"}));
    EXPECT_EQ(start.rejected, QList<QByteArray>({"file.txt"}));
    EXPECT_EQ(start.unanswered, QList<QByteArray>({"stuck", "stuck/"}));
    EXPECT_EQ(brindle::noAnswerMessage("stuck"), "Brindle: no answer from its file system, skipped: stuck\n");
}

TEST_F(FormFixture, StartFoldersFillTheDirectoryListOnTheSearchSpecPage)
{
    mkdir("one");
    mkdir("two");
    TMainForm &f = showForm();
    // Starts on the other page, so that the check below sees addStartFolders turn back to the
    // Search Spec page.
    f.PageControl1->setCurrentIndex(brindle::FilesFoundPage);
    f.addStartFolders({root() + "/one", root() + "/two", root() + "/one"});
    EXPECT_EQ(f.directoryList(), QList<QByteArray>({root() + "/one", root() + "/two"}));
    EXPECT_EQ(f.PageControl1->currentIndex(), brindle::SearchSpecPage);
    EXPECT_TRUE(f.SearchButton->isEnabled());
    EXPECT_TRUE(f.ClearButton->isEnabled());
}
