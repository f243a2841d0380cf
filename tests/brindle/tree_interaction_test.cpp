// The tree as drag source and drop target, Enter, clicks on drive nodes and its pop-up menu.
#include "brindle/logic/result_model.h"
#include "brindle/forms/main_form.h"
#include "form_fixture.h"
#include "platform/widgets/report_view.h"
#include "support/scripted_drag.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDrag>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::ScriptedDrag;

namespace {

// Points of a node's row in the tree's viewport.
struct NodePoints {
    // All four are in viewport coordinates and share the y of the row's middle; leftOfNode falls
    // in the indentation, where an expand button is drawn if the node has one.
    QPoint icon, caption, rightOfCaption, leftOfNode;
};

NodePoints pointsOf(const QTreeWidget *tree, QTreeWidgetItem *node)
{
    const QRect r = tree->visualItemRect(node);
    const int y = r.center().y();
    // The row runs on past the tree's edge when a wider caption makes the tree scroll sideways.
    const int rowEnd = std::min(r.right(), tree->viewport()->width() - 1);
    // For a row from x 40 to 199 in a viewport 150 wide, rowEnd is 149, so the points lie at 48,
    // 64, 145 and 34. The third is right of the caption only where the caption ends before it.
    return {{r.left() + 8, y}, {r.left() + 24, y}, {rowEnd - 4, y}, {r.left() - 6, y}};
}

bool highlighted(const QTreeWidgetItem *node)
{
    return node->data(0, Qt::BackgroundRole).isValid();
}

} // namespace

// Works the tree of one form through drags, keys and clicks, or by calling its handlers directly.
// Tests make their folders before the first form() call, because that call expands the drive and
// so reads them.
class TreeInteractionTest : public FormFixture {
protected:
    // The window with the drive expanded, its folders a and b, and "a" selected.
    TMainForm &form()
    {
        TMainForm &f = showForm();
        // m_tester doubles as the sign that the set-up is done, so later calls leave expansion and
        // selection as the test has them. The tester checks the model as it changes and aborts the
        // run on an inconsistency.
        if (!m_tester) {
            m_tester = std::make_unique<QAbstractItemModelTester>(
                f.TreeView1->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
            drive()->setExpanded(true);
            f.TreeView1->setCurrentItem(folder(0));
        }
        return f;
    }
    // Goes through showForm(), not form(), so that a test can reach a drive that has never been
    // expanded.
    QTreeWidgetItem *drive() { return showForm().TreeView1->topLevelItem(0); }
    QTreeWidgetItem *folder(int i) { return drive()->child(i); }
    QPoint belowLastNode()
    {
        // Measured from the middle of the last folder's row, so it is empty space only while that
        // folder is collapsed.
        return form().TreeView1->visualItemRect(folder(drive()->childCount() - 1)).center() + QPoint(0, 40);
    }
    // Lists the folders given in the directory list and selects those marked.
    void listFolders(std::initializer_list<std::pair<int, bool>> folders)
    {
        TMainForm &f = form();
        for (auto [index, selected] : folders) {
            f.TreeView1->setCurrentItem(folder(index));
            f.AddButtonClick();
            f.ListBox1->item(f.ListBox1->count() - 1)->setSelected(selected);
        }
        f.TreeView1->setCurrentItem(folder(0));
    }
    // Where a drag of the selected list entries or result rows starts.
    QPoint dragStart(QWidget *source)
    {
        TMainForm &f = form();
        // Something must be selected in the source before this is called, since constFirst() has
        // no answer for an empty list.
        if (source == f.ListBox1)
            return f.ListBox1->visualItemRect(f.ListBox1->selectedItems().constFirst()).center();
        return f.ListView1->visualRect(f.ListView1->selectionModel()->selectedRows().constFirst()).center();
    }

private:
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// Calls the handler directly with a sender, a source and a point, with no drag under way. List
// entries are accepted at each place tried, result rows only from a node's icon rightwards, and
// the tree itself nowhere.
TEST_F(TreeInteractionTest, DragOverAcceptsBySourceAndPosition)
{
    mkdir("a");
    mkdir("b");
    TMainForm &f = form();
    const NodePoints p = pointsOf(f.TreeView1, folder(1));
    struct Case {
        const char *name;
        QWidget *sender;
        QWidget *source;
        QPoint pos;
        bool accepted;
    };
    // Folder b has no subfolders and so only bare indentation on its left, while the drive is
    // expanded and has a button there; result rows are refused on both.
    const Case cases[] = {
        {"list entries on a caption", f.TreeView1, f.ListBox1, p.caption, true},
        {"list entries left of a node", f.TreeView1, f.ListBox1, p.leftOfNode, true},
        {"list entries below the last node", f.TreeView1, f.ListBox1, belowLastNode(), true},
        {"list entries on the Remove button", f.RemoveButton, f.ListBox1, QPoint(5, 5), true},
        {"result rows on an icon", f.TreeView1, f.ListView1, p.icon, true},
        {"result rows on a caption", f.TreeView1, f.ListView1, p.caption, true},
        {"result rows right of a caption", f.TreeView1, f.ListView1, p.rightOfCaption, true},
        {"result rows left of a node", f.TreeView1, f.ListView1, p.leftOfNode, false},
        {"result rows on an expand button", f.TreeView1, f.ListView1,
         pointsOf(f.TreeView1, drive()).leftOfNode, false},
        {"result rows below the last node", f.TreeView1, f.ListView1, belowLastNode(), false},
        {"result rows on the Remove button", f.RemoveButton, f.ListView1, QPoint(5, 5), false},
        {"the tree over itself", f.TreeView1, f.TreeView1, p.caption, false},
        {"the tree over the Remove button", f.RemoveButton, f.TreeView1, QPoint(5, 5), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.TreeView1DragOver(c.sender, c.source, c.pos), c.accepted) << c.name;
}

TEST_F(TreeInteractionTest, PressDragsTheSelectedFolderOnlyOnTheSearchSpecPageAndWhenNotListed)
{
    mkdir("a");
    mkdir("b");
    TMainForm &f = form();
    QWidget *tree = f.TreeView1->viewport();
    const QPoint onB = pointsOf(f.TreeView1, folder(1)).caption;
    auto pressAndMove = [&](Qt::MouseButton button) {
        // Stays false if the callback never runs, so the result is true only for a drag that began
        // and has the tree as its source; cancelling it keeps a drop from changing the state for
        // the next step.
        bool fromTheTree = false;
        const bool began = dragFrom(tree, onB, [&](ScriptedDrag &drag) {
            fromTheTree = drag.drag()->source() == f.TreeView1;
            drag.cancel();
        }, button);
        return began && fromTheTree;
    };

    // The press selects b first, so b is what is dragged.
    EXPECT_TRUE(pressAndMove(Qt::LeftButton)) << "an unlisted folder";
    EXPECT_EQ(f.TreeView1->currentItem(), folder(1));
    EXPECT_EQ(f.CurrentPath, root() + "/b");
    EXPECT_FALSE(pressAndMove(Qt::RightButton)) << "the right button";

    // listFolders() puts b in the list and leaves a selected. The press therefore has to select b
    // again, which shows that selection goes on even where the drag is refused.
    listFolders({{1, false}});
    EXPECT_FALSE(pressAndMove(Qt::LeftButton)) << "a folder already listed";
    EXPECT_EQ(f.CurrentPath, root() + "/b");

    // With the list empty b could be dragged again, so the page is the only reason left to refuse.
    f.ListBox1->clear();
    f.PageControl1->setCurrentIndex(1);
    EXPECT_FALSE(pressAndMove(Qt::LeftButton)) << "on the Files Found page";
}

TEST_F(TreeInteractionTest, ListEntriesDroppedOnTheTreeOrRemoveAreRemoved)
{
    for (const char *dir : {"a", "b", "c"})
        mkdir(dir);
    TMainForm &f = form();
    // a and c are marked and b is not, so after the drop b alone must remain, though b is also the
    // node the entries are dropped on.
    listFolders({{0, true}, {1, false}, {2, true}});
    f.UpdateButtons();
    ASSERT_TRUE(f.RemoveButton->isEnabled());
    const QPoint onB = pointsOf(f.TreeView1, folder(1)).caption;
    QWidget *list = f.ListBox1->viewport();
    // An ASSERT inside the callback leaves only the callback; the outer one tells whether a drag
    // began at all.
    ASSERT_TRUE(dragFrom(list, dragStart(f.ListBox1), [&](ScriptedDrag &drag) {
        ASSERT_TRUE(drag.moveTo(f.TreeView1->viewport(), onB));
        EXPECT_TRUE(highlighted(folder(1))) << "the node under an accepted drag is marked";
        drag.release();
    }));
    EXPECT_FALSE(highlighted(folder(1)));
    EXPECT_EQ(f.directoryList(), QList<QByteArray>({root() + "/b"}));
    EXPECT_EQ(drive()->childCount(), 3) << "nothing is added to the tree";
    EXPECT_FALSE(f.RemoveButton->isEnabled()) << "the buttons follow the drop";

    f.ListBox1->item(0)->setSelected(true);
    f.UpdateButtons(); // as the click that made the selection would
    ASSERT_TRUE(dragFrom(list, dragStart(f.ListBox1), [&](ScriptedDrag &drag) {
        ASSERT_TRUE(drag.moveTo(f.RemoveButton, QPoint(5, 5)));
        drag.release();
    }));
    EXPECT_TRUE(f.directoryList().isEmpty());
    EXPECT_FALSE(f.ClearButton->isEnabled());
    EXPECT_FALSE(f.SearchButton->isEnabled());
}

TEST_F(TreeInteractionTest, ResultRowsDroppedOnANodeTargetItWithoutMovingTheSelection)
{
    mkdir("a");
    mkdir("b");
    touch("a/file");
    TMainForm &f = form();
    f.PageControl1->setCurrentIndex(1);
    f.ListView1Items->append(root() + "/a/file", {});
    f.ListView1Items->flush();
    // Rows is needed because selectedRows(), which dragStart() uses, reports only rows selected in
    // all their columns.
    f.ListView1->selectionModel()->select(f.ListView1Items->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Set beforehand so that the two drops can be told apart: the refused one must leave it true,
    // the accepted one must clear it.
    f.PasteMode = true;
    const NodePoints onB = pointsOf(f.TreeView1, folder(1));
    QWidget *tree = f.TreeView1->viewport();
    QWidget *rows = f.ListView1->viewport();

    ASSERT_TRUE(dragFrom(rows, dragStart(f.ListView1), [&](ScriptedDrag &drag) {
        ASSERT_TRUE(drag.moveTo(tree, onB.rightOfCaption));
        EXPECT_TRUE(highlighted(folder(1)));
        EXPECT_FALSE(drag.moveTo(tree, belowLastNode())) << "below the last node";
        EXPECT_FALSE(highlighted(folder(1))) << "the mark goes with the refusal";
        drag.release();
    }));
    EXPECT_FALSE(f.PopupMenu2->isVisible()) << "a refused drop does nothing";
    EXPECT_TRUE(f.PasteMode);

    ASSERT_TRUE(dragFrom(rows, dragStart(f.ListView1), [&](ScriptedDrag &drag) {
        ASSERT_TRUE(drag.moveTo(tree, onB.rightOfCaption));
        drag.release();
    }));
    EXPECT_EQ(f.CurrentPath, root() + "/b") << "the drop target";
    EXPECT_EQ(f.PathLabel->text(), QString::fromUtf8(root() + "/a")) << "the selected node";
    EXPECT_EQ(f.TreeView1->currentItem(), folder(0));
    EXPECT_FALSE(f.PasteMode);
    EXPECT_FALSE(highlighted(folder(1)));
    ASSERT_TRUE(f.PopupMenu2->isVisible());
    // The menu opens at the drop point, so the pixel one to the right and one down must be inside
    // it.
    EXPECT_TRUE(f.PopupMenu2->geometry().contains(tree->mapToGlobal(onB.rightOfCaption) + QPoint(1, 1)));
    f.PopupMenu2->close();
}

TEST_F(TreeInteractionTest, EnterExpandsOrCollapsesOneLevel)
{
    mkdir("a/inner");
    TMainForm &f = showForm();
    f.TreeView1->setCurrentItem(drive());
    // Key_Return is the main Enter key and Key_Enter the one on the keypad; one opens the drive
    // here and the other closes it.
    QTest::keyClick(f.TreeView1, Qt::Key_Return);
    EXPECT_TRUE(drive()->isExpanded()) << "a drive never expanded";
    ASSERT_EQ(drive()->childCount(), 1);
    EXPECT_FALSE(folder(0)->isExpanded()) << "one level only";
    QTest::keyClick(f.TreeView1, Qt::Key_Enter);
    EXPECT_FALSE(drive()->isExpanded());
    EXPECT_EQ(drive()->childCount(), 1) << "collapsing keeps the folders read";
}

TEST_F(TreeInteractionTest, AsteriskAndShiftClickExpandOneLevelAndReadOneFolder)
{
    // The toolkit's own "expand all" (the * key, or Shift with a click on the expand button)
    // would read every level below, endlessly where links lead back up.
    mkdir("a/b/c/d");
    mkdir("x/y/z");
    TMainForm &f = showForm();
    f.TreeView1->setCurrentItem(drive());
    QTest::keyClick(f.TreeView1, Qt::Key_Asterisk);
    EXPECT_TRUE(drive()->isExpanded());
    ASSERT_EQ(drive()->childCount(), 2);
    EXPECT_FALSE(folder(0)->isExpanded()) << "one level only";
    EXPECT_EQ(folder(0)->childCount(), 0) << "one folder read";

    f.TreeView1->setCurrentItem(folder(0));
    QTest::keyClick(f.TreeView1, Qt::Key_Asterisk, Qt::KeypadModifier);
    ASSERT_EQ(folder(0)->childCount(), 1);
    EXPECT_EQ(folder(0)->child(0)->childCount(), 0);

    const QRect row = f.TreeView1->visualItemRect(folder(1));
    // Half an indentation left of the row is the middle of its button: with a row at x 40 and an
    // indentation of 20, x is 30.
    QTest::mouseClick(f.TreeView1->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(row.left() - f.TreeView1->indentation() / 2, row.center().y()));
    EXPECT_TRUE(folder(1)->isExpanded()) << "the click is on the expand button";
    ASSERT_EQ(folder(1)->childCount(), 1);
    EXPECT_EQ(folder(1)->child(0)->childCount(), 0);
}

TEST_F(TreeInteractionTest, ClickOnADriveCaptionRestoresItsExpandButtonAndKeepsThePoint)
{
    mkdir("a");
    TMainForm &f = form();
    QWidget *tree = f.TreeView1->viewport();
    auto clickAt = [&](QPoint pos) {
        // The widget click carries its own position but does not move the cursor, so the cursor is
        // placed too, for code that asks QCursor::pos().
        QCursor::setPos(tree->mapToGlobal(pos));
        QTest::mouseClick(tree, Qt::LeftButton, {}, pos);
    };
    // Room right of the drive's caption, which names the temporary folder.
    f.resize(1200, f.height());
    f.TreeViewPanel->setFixedWidth(800);
    QApplication::processEvents();
    // As after expanding a drive that showed no folders.
    drive()->setExpanded(false);
    // Both steps are needed to hide the button, since under this policy a node with children still
    // shows one. takeChildren() hands the nodes over, so they are deleted here.
    drive()->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    qDeleteAll(drive()->takeChildren());
    const NodePoints d = pointsOf(f.TreeView1, drive());

    clickAt(d.rightOfCaption);
    EXPECT_EQ(f.TreeView1->currentItem(), drive());
    EXPECT_EQ(drive()->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless)
        << "right of the caption is not on the node";
    EXPECT_EQ(f.PopupPoint, QPoint());

    // Only a click on the node itself forces the button back, which lets the empty drive be
    // expanded and read anew.
    clickAt(d.caption);
    EXPECT_EQ(drive()->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(f.PopupPoint, d.caption);
    drive()->setExpanded(true);
    EXPECT_EQ(drive()->childCount(), 1) << "the drive is read again";

    const QPoint onFolder = pointsOf(f.TreeView1, folder(0)).caption;
    clickAt(onFolder);
    EXPECT_EQ(f.PopupPoint, d.caption) << "a folder node keeps the point";
}

TEST_F(TreeInteractionTest, TreePasteIsEnabledOnlyWithACopyList)
{
    TMainForm &f = form();
    f.PopupMenu3->popup(f.TreeView1->mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(f.Paste2->isEnabled());
    f.PopupMenu3->close();
    // Paste2 is set as the menu opens, so the menu is opened again after the list changes; the
    // file listed need not exist.
    f.CopyList.append(root() + "/file");
    f.PopupMenu3->popup(f.TreeView1->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(f.Paste2->isEnabled());
    f.PopupMenu3->close();
}
