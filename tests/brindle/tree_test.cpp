// The drive and folder tree over a temporary drive: lazy expansion, Refresh and node paths.
#include "brindle/logic/folders.h"
#include "brindle/forms/main_form.h"
#include "brindle/widgets/tree_images.h"
#include "form_fixture.h"
#include "support/stuck_calls.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Captions come in the tree's own order and from one level only, so comparing the list also checks
// the sorting.
QStringList childCaptions(const QTreeWidgetItem *node)
{
    QStringList captions;
    for (int i = 0; i < node->childCount(); ++i)
        captions.append(node->child(i)->text(0));
    return captions;
}

// ShowIndicator draws a button on a node without children, which is how a folder not read yet can
// be expanded; otherwise the button depends on there being children.
bool showsExpandButton(const QTreeWidgetItem *node)
{
    return node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || node->childCount() > 0;
}

// Compares exactly, so Alpha and alpha are different nodes; null if no child has the caption. A
// node must have been expanded for its children to be found.
QTreeWidgetItem *childNamed(const QTreeWidgetItem *node, const QString &caption)
{
    for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == caption)
            return node->child(i);
    }
    return nullptr;
}

} // namespace

// Here form() leaves the drive collapsed, so folders can be made until the test expands it. What
// changes on disk later shows only after a Refresh or a first expansion.
class TreeTest : public FormFixture {
protected:
    TMainForm &form()
    {
        TMainForm &f = showForm();
        if (!m_tester)
            m_tester = std::make_unique<QAbstractItemModelTester>(
                f.TreeView1->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return f;
    }
    QTreeWidgetItem *drive() { return form().TreeView1->topLevelItem(0); }

private:
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(TreeTest, DriveNodeIsReadOnlyOnExpansion)
{
    mkdir("Projects");
    TMainForm &f = form();
    ASSERT_EQ(f.TreeView1->topLevelItemCount(), 1);
    QTreeWidgetItem *d = drive();
    EXPECT_EQ(d->text(0), " (" + QString::fromUtf8(root()) + ")");
    // QIcon has no equality operator; copies of one icon share their cache key.
    EXPECT_EQ(d->icon(0).cacheKey(), f.ImageList1[brindle::FixedDiskImage].cacheKey());
    EXPECT_TRUE(showsExpandButton(d));
    EXPECT_EQ(d->childCount(), 0) << "nothing is read before the drive is expanded";
    // MakePath() leaves its result in CurrentPath. The drive's path ends in a slash, while those
    // of the folders below do not.
    f.MakePath(d);
    EXPECT_EQ(f.CurrentPath, root() + "/");
}

TEST_F(TreeTest, ExpansionListsVisibleFoldersInCollationOrderWithTheirButtons)
{
    // Each name has its own part: .hidden must not be listed, OnlyHidden and Empty must get no
    // button, Full must get one, and Alpha and alpha differ only in case.
    for (const char *dir : {"beta", "Alpha", "alpha", ".hidden/inner", "OnlyHidden/.secret", "Full/sub", "Empty"})
        mkdir(dir);
    touch("a-file.txt");
    touch("Full/file.txt");
    TMainForm &f = form();
    drive()->setExpanded(true);

    // The C locale of the tests collates by code point: upper case first.
    EXPECT_EQ(childCaptions(drive()), QStringList({"Alpha", "Empty", "Full", "OnlyHidden", "alpha", "beta"}));
    EXPECT_TRUE(showsExpandButton(childNamed(drive(), "Full")));
    EXPECT_FALSE(showsExpandButton(childNamed(drive(), "OnlyHidden")));
    EXPECT_FALSE(showsExpandButton(childNamed(drive(), "Empty")));
    EXPECT_EQ(childNamed(drive(), "Full")->childCount(), 0) << "children are read one level at a time";
    EXPECT_EQ(f.CurrentPath, root() + "/");
}

TEST_F(TreeTest, ExpandingAnUnselectedNodeSetsCurrentPathButNotTheLabel)
{
    mkdir("Projects/Old/Deep");
    TMainForm &f = form();
    drive()->setExpanded(true);
    f.TreeView1->setCurrentItem(drive());
    // Kept for comparison: expanding Projects moves CurrentPath there, but the label follows the
    // selection, which is still the drive. Selecting Old then brings both together.
    const QString label = f.PathLabel->text();
    EXPECT_EQ(label, QString::fromUtf8(root() + "/"));

    QTreeWidgetItem *projects = childNamed(drive(), "Projects");
    projects->setExpanded(true);
    EXPECT_EQ(f.CurrentPath, root() + "/Projects");
    EXPECT_EQ(f.PathLabel->text(), label);

    QTreeWidgetItem *old = childNamed(projects, "Old");
    f.TreeView1->setCurrentItem(old);
    EXPECT_EQ(f.CurrentPath, root() + "/Projects/Old");
    EXPECT_EQ(f.PathLabel->text(), QString::fromUtf8(root() + "/Projects/Old"));
}

TEST_F(TreeTest, CollapsedNodeKeepsItsChildrenUntilRefresh)
{
    mkdir("Work/first");
    TMainForm &f = form();
    drive()->setExpanded(true);
    QTreeWidgetItem *work = childNamed(drive(), "Work");
    work->setExpanded(true);
    // Made after Work was read, so it can appear only by reading again; collapsing and expanding
    // must not do that.
    mkdir("Work/second");
    work->setExpanded(false);
    work->setExpanded(true);
    EXPECT_EQ(childCaptions(work), QStringList({"first"}));

    f.TreeView1->setCurrentItem(work);
    // Triggers the action itself, so its connection to the handler is tested as well.
    f.Refresh1->trigger();
    EXPECT_EQ(childCaptions(work), QStringList({"first", "second"}));
    EXPECT_TRUE(work->isExpanded());
}

TEST_F(TreeTest, RefreshOfAFolderWhoseSubfoldersWentLeavesItWithoutButton)
{
    mkdir("Work/only");
    TMainForm &f = form();
    drive()->setExpanded(true);
    QTreeWidgetItem *work = childNamed(drive(), "Work");
    work->setExpanded(true);
    ASSERT_EQ(work->childCount(), 1);
    QDir(QString::fromUtf8(root() + "/Work/only")).removeRecursively();
    f.TreeView1->setCurrentItem(work);
    f.Refresh1Click();
    // work is used again after the refresh, so Refresh must keep the node itself and replace only
    // what is below it.
    EXPECT_EQ(work->childCount(), 0);
    EXPECT_FALSE(showsExpandButton(work));
    EXPECT_FALSE(work->isExpanded());
}

TEST_F(TreeTest, RefreshOfTheDriveListsItAgainAndExpandsIt)
{
    mkdir("one/deeper");
    TMainForm &f = form();
    drive()->setExpanded(true);
    childNamed(drive(), "one")->setExpanded(true);
    mkdir("two");
    f.TreeView1->setCurrentItem(drive());
    f.Refresh1Click();
    EXPECT_EQ(childCaptions(drive()), QStringList({"one", "two"}));
    EXPECT_TRUE(drive()->isExpanded());
    EXPECT_EQ(childNamed(drive(), "one")->childCount(), 0) << "deeper levels are read again on expansion";
    EXPECT_TRUE(showsExpandButton(childNamed(drive(), "one")));
}

TEST_F(TreeTest, RefreshWithNothingSelectedDoesNothing)
{
    TMainForm &f = form();
    f.TreeView1->setCurrentItem(nullptr);
    f.Refresh1Click();
    EXPECT_EQ(drive()->childCount(), 0);
}

TEST_F(TreeTest, AwkwardNamesKeepTheirExactBytes)
{
    // The fourth name is Latin-1 and not valid UTF-8, the fifth is the same word in UTF-8. Each \x
    // escape ends before the t, which is no hexadecimal digit.
    const QByteArray names[] = {"with space", "-leading dash", "new\nline", "latin1 \xe9t\xe9", "utf8 \xc3\xa9t\xc3\xa9"};
    for (const QByteArray &name : names)
        mkdir(name + "/sub");
    TMainForm &f = form();
    drive()->setExpanded(true);
    ASSERT_EQ(drive()->childCount(), int(std::size(names)));
    for (int i = 0; i < drive()->childCount(); ++i) {
        QTreeWidgetItem *node = drive()->child(i);
        f.MakePath(node);
        // Skips the root and its slash: for a root of /tmp/t, 6 bytes long, mid(7) of /tmp/t/new
        // gives new. Paths are compared, not captions, because a QString cannot carry stray bytes
        // faithfully.
        const QByteArray name = f.CurrentPath.mid(root().size() + 1);
        EXPECT_TRUE(std::find(std::begin(names), std::end(names), name) != std::end(names)) << name.constData();
        // Reading the folder finds sub only if the path goes back to the file system with the same
        // bytes.
        node->setExpanded(true);
        EXPECT_EQ(childCaptions(node), QStringList({"sub"})) << name.constData();
    }
}

TEST_F(TreeTest, FolderGoneAfterListingExpandsToNothing)
{
    mkdir("Gone/child");
    form();
    drive()->setExpanded(true);
    QTreeWidgetItem *gone = childNamed(drive(), "Gone");
    ASSERT_TRUE(showsExpandButton(gone));
    // Removed after the drive was listed, so the button promises a subfolder that the expansion
    // can no longer find. This read fails at once, unlike one that gets no answer, so the button
    // goes.
    QDir(QString::fromUtf8(root() + "/Gone")).removeRecursively();
    gone->setExpanded(true);
    EXPECT_EQ(gone->childCount(), 0);
    EXPECT_FALSE(showsExpandButton(gone));
}

TEST_F(TreeTest, AFolderThatDoesNotAnswerKeepsItsButtonAndFillsInWhenItAnswers)
{
    mkdir("stuck/inner");
    mkdir("well/sub");
    TMainForm &f = form();
    drive()->setExpanded(true);
    QTreeWidgetItem *stuck = childNamed(drive(), "stuck");
    QTreeWidgetItem *well = childNamed(drive(), "well");
    QWidget *viewport = f.TreeView1->viewport();

    // Starts only after the drive is expanded, so that listing can still look inside stuck and
    // give it its button.
    auto unanswered = std::make_unique<StuckCalls>("/stuck/");
    stuck->setExpanded(true);
    EXPECT_EQ(stuck->childCount(), 0);
    EXPECT_TRUE(showsExpandButton(stuck)) << "a folder that did not answer is not reported empty";
    EXPECT_EQ(viewport->cursor().shape(), Qt::BusyCursor);

    // The tree goes on meanwhile; F5 on the node asks again, and it still waits.
    well->setExpanded(true);
    EXPECT_EQ(childCaptions(well), QStringList({"sub"}));
    f.TreeView1->setCurrentItem(stuck);
    // The folder has now been asked for twice with no answer yet, and the answers must not both
    // add inner.
    f.Refresh1Click();
    EXPECT_EQ(stuck->childCount(), 0);
    EXPECT_TRUE(showsExpandButton(stuck));
    EXPECT_TRUE(stuck->isExpanded());

    unanswered.reset(); // the file system answers
    EXPECT_TRUE(QTest::qWaitFor([&] { return stuck->childCount() > 0; }));
    EXPECT_EQ(childCaptions(stuck), QStringList({"inner"})) << "filled in once, by the last read";
    // The attribute is set while a widget has a cursor of its own, so this shows that the busy
    // cursor was taken off and not just replaced.
    EXPECT_FALSE(viewport->testAttribute(Qt::WA_SetCursor));
}

TEST(TreeFolders, AMountPointBelowAFolderGetsItsButtonWithoutAProbe)
{
    // What is mounted there may never answer; like a drive, it is read only when expanded.
    TempTree tree;
    tree.mkdir("empty");
    tree.mkdir("mounted");
    tree.mkdir("full");
    tree.mkdir("full/sub");
    // The folder mounted has nothing in it on disk, just like empty, so its button can come only
    // from its being named in the second argument.
    QList<brindle::Subfolder> subfolders = brindle::readSubfolders(tree.root(), {tree.path("mounted")});
    // Sorted here because the order of the result is not relied on; it gives empty, full, mounted.
    std::sort(subfolders.begin(), subfolders.end(),
              [](const auto &a, const auto &b) { return a.name < b.name; });
    ASSERT_EQ(subfolders.size(), 3);
    EXPECT_FALSE(subfolders[0].hasSubs) << subfolders[0].name.constData();
    EXPECT_TRUE(subfolders[1].hasSubs) << subfolders[1].name.constData();
    EXPECT_TRUE(subfolders[2].hasSubs) << subfolders[2].name.constData();
    EXPECT_EQ(subfolders[2].name, "mounted");
}

TEST(TreeDrives, DriveKindsChooseTheirImages)
{
    // Declared before the form, so the folders outlive it and the lambda that refers to them.
    QTemporaryDir a, b, c, d;
    brindle::Services services;
    services.drives = [&] {
        return QList<platform::Drive>{
            {a.path().toUtf8(), platform::DriveKind::Remote},
            {b.path().toUtf8(), platform::DriveKind::CdRom},
            {c.path().toUtf8(), platform::DriveKind::RamDisk},
            {d.path().toUtf8(), platform::DriveKind::Removable},
        };
    };
    TMainForm f(services);
    // In the order of the drives above; a RAM disk shares the image of a fixed disk.
    const brindle::TreeImage expected[] = {brindle::NetworkDriveImage, brindle::CdRomImage,
                                           brindle::FixedDiskImage, brindle::RemovableDiskImage};
    ASSERT_EQ(f.TreeView1->topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.TreeView1->topLevelItem(i)->icon(0).cacheKey(), f.ImageList1[expected[i]].cacheKey()) << i;
}

TEST_F(TreeTest, CaptionsAreShownWholeAndTheTreeScrollsSideways)
{
    const QByteArray longName = "a-folder-whose-name-is-much-wider-than-the-tree-panel-is";
    // The long name sits one level down, so that it widens the column only once short is expanded.
    mkdir("short/" + longName);
    TMainForm &f = form();
    drive()->setExpanded(true);
    QTreeWidgetItem *folder = childNamed(drive(), "short");
    ASSERT_NE(folder, nullptr);
    const int before = f.TreeView1->columnWidth(0);
    EXPECT_GE(before, f.TreeView1->viewport()->width()) << "the rows run on to the tree's right edge";

    folder->setExpanded(true);
    QTreeWidgetItem *wide = childNamed(folder, QString::fromUtf8(longName));
    ASSERT_NE(wide, nullptr);
    const QRect caption = f.TreeView1->visualItemRect(wide);
    EXPECT_GE(caption.width(), f.TreeView1->fontMetrics().horizontalAdvance(wide->text(0)) + f.TreeView1->iconSize().width())
        << "the caption is not cut short";
    EXPECT_GT(f.TreeView1->columnWidth(0), before);
    EXPECT_GT(f.TreeView1->horizontalScrollBar()->maximum(), 0);

    folder->setExpanded(false);
    EXPECT_EQ(f.TreeView1->columnWidth(0), before) << "the column follows the captions shown";
}

TEST_F(TreeTest, ThePathLabelShowsTheWholePathAsFarAsThePanelReaches)
{
    const QByteArray deep = "first-level-folder/second-level-folder/third";
    mkdir(deep);
    TMainForm &f = form();
    f.TreeViewPanel->setFixedWidth(600);
    QTreeWidgetItem *node = drive();
    for (const QByteArray &name : deep.split('/')) {
        // Children exist only after their parent has been expanded, so the walk expands each node
        // before looking for the next name.
        node->setExpanded(true);
        node = childNamed(node, QString::fromUtf8(name));
        ASSERT_NE(node, nullptr) << name.constData();
    }
    f.TreeView1->setCurrentItem(node);
    const QString path = f.PathLabel->text();
    ASSERT_EQ(path, QString::fromUtf8(root() + '/' + deep));
    // Compares the text's width in the label's own font with the label's width; text() alone would
    // be whole even if it were drawn cut off.
    EXPECT_GE(f.PathLabel->width(), f.PathLabel->fontMetrics().horizontalAdvance(path))
        << "the label is not cut short inside the panel";
}
