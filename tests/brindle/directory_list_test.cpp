// The directory list: Add, Remove, Clear, the buttons they enable, and drags in and out.
#include "brindle/forms/main_form.h"
#include "form_fixture.h"
#include "support/scripted_drag.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using testsupport::ScriptedDrag;

class DirectoryListTest : public FormFixture {
protected:
    // Shows the form and, on the first call, attaches a model tester to the list and expands the
    // drive in the tree. In Fatal mode the tester aborts the run as soon as the list's model
    // breaks Qt's rules. The tests create their folders before this first call.
    TMainForm &form()
    {
        TMainForm &f = showForm();
        if (!m_tester) {
            m_tester = std::make_unique<QAbstractItemModelTester>(
                f.ListBox1->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
            f.TreeView1->topLevelItem(0)->setExpanded(true);
        }
        return f;
    }
    // Selects the tree folder `name` below the drive and presses Add.
    void add(const char *name)
    {
        TMainForm &f = form();
        QTreeWidgetItem *d = f.TreeView1->topLevelItem(0);
        // The comparison is case-sensitive, so "Data" and "data" select different nodes. If no
        // child matches, the current item stays and Add acts on that one.
        for (int i = 0; i < d->childCount(); ++i) {
            if (d->child(i)->text(0) == name)
                f.TreeView1->setCurrentItem(d->child(i));
        }
        f.AddButton->click();
    }
    // Cuts the root and the slash after it from each path, so <root>/Data reads "Data". The
    // drive's own entry would come out empty, so the test for it reads directoryList() directly.
    QStringList entries()
    {
        QStringList texts;
        for (const QByteArray &path : form().directoryList())
            texts.append(QString::fromUtf8(path.mid(root().size() + 1)));
        return texts;
    }
    void buttonsAre(bool remove, bool clear, bool search)
    {
        EXPECT_EQ(form().RemoveButton->isEnabled(), remove);
        EXPECT_EQ(form().ClearButton->isEnabled(), clear);
        EXPECT_EQ(form().SearchButton->isEnabled(), search);
    }

private:
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(DirectoryListTest, AddListsTheSelectedFolderOnceAndGivesTheTreeTheFocus)
{
    for (const char *dir : {"Data", "data", "Other"})
        mkdir(dir);
    TMainForm &f = form();
    add("Data");
    add("Data");
    EXPECT_EQ(entries(), QStringList({"Data"}));
    // Add was clicked, yet the focus belongs to the tree afterwards, ready for choosing the next
    // folder.
    EXPECT_EQ(f.focusWidget(), f.TreeView1);
    // Folders differing in case are different folders on this file system.
    add("data");
    add("Other");
    EXPECT_EQ(entries(), QStringList({"Data", "data", "Other"}));
    // Adding does not select the new entry, so Remove stays disabled while Clear and Search need
    // just a non-empty list.
    buttonsAre(false, true, true);
}

TEST_F(DirectoryListTest, AddOfTheDriveListsItsRootWithTheSlash)
{
    TMainForm &f = form();
    f.TreeView1->setCurrentItem(f.TreeView1->topLevelItem(0));
    f.AddButtonClick();
    // The root keeps its trailing slash, unlike the folders below it, which are listed without
    // one.
    EXPECT_EQ(f.directoryList(), QList<QByteArray>({root() + "/"}));
}

TEST_F(DirectoryListTest, RemoveDeletesTheSelectedEntriesAndKeepsTheOrderOfTheRest)
{
    for (const char *dir : {"a", "b", "c", "d", "e"})
        mkdir(dir);
    TMainForm &f = form();
    for (const char *dir : {"a", "b", "c", "d", "e"})
        add(dir);
    // Rows with gaps between them catch index shifts: removing 0, 2 and 4 in that order without
    // adjusting would take "a" and then "d", and leave b, c, e.
    for (int row : {0, 2, 4})
        f.ListBox1->item(row)->setSelected(true);
    // The selection was set from code and not by a click or key, so the button states are
    // refreshed by hand before they are checked.
    f.UpdateButtons();
    buttonsAre(true, true, true);
    f.RemoveButton->click();
    EXPECT_EQ(entries(), QStringList({"b", "d"}));
    EXPECT_EQ(f.focusWidget(), f.ListBox1);
    // The selected entries are gone, so Remove goes off again, while the two that are left keep
    // Clear and Search on.
    buttonsAre(false, true, true);
}

TEST_F(DirectoryListTest, ClearEmptiesTheListAndDisablesItsButtons)
{
    mkdir("a");
    mkdir("b");
    TMainForm &f = form();
    add("a");
    add("b");
    // An entry is selected when Clear is pressed, so Remove must be turned off along with the
    // list's contents.
    f.ListBox1->item(1)->setSelected(true);
    f.ClearButton->click();
    EXPECT_TRUE(entries().isEmpty());
    buttonsAre(false, false, false);
}

TEST_F(DirectoryListTest, SelectingWithTheMouseOrKeysUpdatesRemove)
{
    mkdir("a");
    mkdir("b");
    TMainForm &f = form();
    add("a");
    add("b");
    buttonsAre(false, true, true);
    const QPoint first = f.ListBox1->visualItemRect(f.ListBox1->item(0)).center();
    QTest::mouseClick(f.ListBox1->viewport(), Qt::LeftButton, {}, first);
    buttonsAre(true, true, true);
    f.ListBox1->clearSelection();
    // The key starts from an empty selection, so the entry found selected next was chosen by the
    // keyboard and not left from the click.
    QTest::keyClick(f.ListBox1, Qt::Key_Down);
    EXPECT_FALSE(f.ListBox1->selectedItems().isEmpty());
    buttonsAre(true, true, true);
}

TEST_F(DirectoryListTest, FolderDraggedFromTheTreeIsAppendedOnDropOnTheListOrAdd)
{
    mkdir("Dragged");
    mkdir("Second");
    TMainForm &f = form();
    QTreeWidgetItem *d = f.TreeView1->topLevelItem(0);
    for (QWidget *target : {static_cast<QWidget *>(f.ListBox1->viewport()), static_cast<QWidget *>(f.AddButton)}) {
        // Each target gets its own folder: child 0, "Dragged", goes to the list and child 1,
        // "Second", to the button. A drop that did nothing would therefore leave a gap in the
        // final list.
        QTreeWidgetItem *node = d->child(target == f.AddButton ? 1 : 0);
        const QPoint press = f.TreeView1->visualItemRect(node).center();
        ASSERT_TRUE(dragFrom(f.TreeView1->viewport(), press, [&](ScriptedDrag &drag) {
            // An EXPECT does not leave the lambda on failure, so the release below still ends the
            // drag.
            EXPECT_TRUE(drag.moveTo(target, target->rect().center()));
            drag.release();
        }));
    }
    EXPECT_EQ(entries(), QStringList({"Dragged", "Second"}));
    buttonsAre(false, true, true);
}

TEST_F(DirectoryListTest, EntriesDraggedOverTheListItselfAreRefused)
{
    mkdir("a");
    TMainForm &f = form();
    add("a");
    const QPoint onEntry = f.ListBox1->visualItemRect(f.ListBox1->item(0)).center();
    ASSERT_TRUE(dragFrom(f.ListBox1->viewport(), onEntry, [&](ScriptedDrag &drag) {
        // The point lies 40 pixels below the entry but still over the list that started the drag,
        // and the move must be refused there. Releasing afterwards neither duplicates nor removes
        // the entry.
        EXPECT_FALSE(drag.moveTo(f.ListBox1->viewport(), onEntry + QPoint(0, 40)));
        drag.release();
    }));
    EXPECT_EQ(entries(), QStringList({"a"}));
}

TEST_F(DirectoryListTest, NoDragFromTheEmptyArea)
{
    mkdir("a");
    TMainForm &f = form();
    add("a");
    // With a single entry, a point 60 pixels below its centre is meant to lie past the last row.
    // dragFrom() then has to report that no drag began.
    const QPoint empty = f.ListBox1->visualItemRect(f.ListBox1->item(0)).center() + QPoint(0, 60);
    EXPECT_FALSE(dragFrom(f.ListBox1->viewport(), empty, [](ScriptedDrag &) {}));
}

TEST_F(DirectoryListTest, EscapeEndsADragWithoutADrop)
{
    mkdir("a");
    TMainForm &f = form();
    QTreeWidgetItem *d = f.TreeView1->topLevelItem(0);
    ASSERT_TRUE(dragFrom(f.TreeView1->viewport(), f.TreeView1->visualItemRect(d->child(0)).center(),
                         [&](ScriptedDrag &drag) {
                             // The list accepts the folder at this point, so it is the
                             // cancellation and not a refused target that keeps the list empty.
                             EXPECT_TRUE(drag.moveTo(f.ListBox1->viewport(), QPoint(20, 20)));
                             drag.cancel();
                         }));
    EXPECT_TRUE(entries().isEmpty());
}
