// What a user sees when the main window first shows.
#include "brindle/forms/main_form.h"
#include "form_fixture.h"
#include "platform/widgets/report_view.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

TEST_F(FormFixture, StartShowsTheSearchSpecPageWithItsCaptions)
{
    TMainForm &f = showForm();
    EXPECT_EQ(f.windowTitle(), "Brindle");
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    EXPECT_EQ(f.PageControl1->tabText(0), "Search Spec");
    EXPECT_EQ(f.PageControl1->tabText(1), "Files Found");
    EXPECT_EQ(f.PathsLabel->text(), "Search directory:");
    EXPECT_EQ(f.FileSpecComboBox->text(), "*.*");
    EXPECT_EQ(f.Label5->text(), "Find");
    EXPECT_EQ(f.Label6->text(), "where");
    EXPECT_EQ(f.IsLabel->text(), "is");
    EXPECT_EQ(f.Label4->text(), "Directories to search:");
    EXPECT_EQ(f.IncludeSubCheckBox->text(), "Include subdirectories");
    EXPECT_FALSE(f.IncludeSubCheckBox->isChecked());
    EXPECT_EQ(f.PagePauseCheckBox->text(), "Page pause");
    EXPECT_FALSE(f.PagePauseCheckBox->isChecked());
    EXPECT_EQ(f.FilterColumnComboBox->count(), 3);
    EXPECT_EQ(f.FilterTypeComboBox->count(), 6);
    // Items count from zero, so index 4 is the fifth of the six.
    EXPECT_EQ(f.FilterTypeComboBox->itemText(4), ">=");
    EXPECT_EQ(f.ListBox1->count(), 0);
    EXPECT_EQ(f.ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(FormFixture, OnlyAddIsEnabledAmongTheSearchSpecButtons)
{
    TMainForm &f = showForm();
    // The list of directories is empty at this point, so there is nothing to remove, clear or
    // search.
    EXPECT_TRUE(f.AddButton->isEnabled());
    EXPECT_FALSE(f.RemoveButton->isEnabled());
    EXPECT_FALSE(f.ClearButton->isEnabled());
    EXPECT_FALSE(f.SearchButton->isEnabled());
}

TEST_F(FormFixture, PageLabelFollowsTheActivePage)
{
    TMainForm &f = showForm();
    f.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(f.PathsLabel->text(), "Copy/Move destination:");
    // Going back matters as well: the caption must be set on each page change, not just on the
    // first.
    f.PageControl1->setCurrentIndex(0);
    EXPECT_EQ(f.PathsLabel->text(), "Search directory:");
}

TEST_F(FormFixture, MenusCarryTheirCaptionsAndShortcuts)
{
    TMainForm &f = showForm();
    // An empty shortcut in the table is a check too: it compares equal only to that of an action
    // without a shortcut.
    struct Item {
        QAction *action;
        const char *caption;
        QKeySequence shortcut;
    };
    // Copy2 and Paste2 have the captions of Copy1 and Paste1 but must have no shortcut. Qt treats
    // a key sequence shared by two active actions as ambiguous and triggers neither.
    const Item items[] = {
        {f.Delete1, "&Delete", {}},
        {f.Rename1, "Rena&me", {}},
        {f.DateFilter1, "Date &Filter", {}},
        {f.Refresh1, "&Refresh", QKeySequence(Qt::Key_F5)},
        {f.Exit1, "&Close", {}},
        {f.Copy1, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {f.Paste1, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {f.SelectAll1, "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {f.Contents1, "&Contents", QKeySequence(Qt::Key_F1)},
        {f.About1, "&About...", {}},
        {f.Copy2, "&Copy", {}},
        {f.Delete2, "&Delete", {}},
        {f.Rename2, "Rena&me", {}},
        {f.SelectAll2, "Select All", {}},
        {f.CopyToHere1, "&Copy To Here", {}},
        {f.MoveToHere1, "&Move To Here", {}},
        {f.Cancel1, "Cancel", {}},
        {f.Paste2, "&Paste", {}},
    };
    for (const Item &item : items) {
        // The captions are compared with their ampersands, so the mnemonic letters are checked as
        // well.
        EXPECT_EQ(item.action->text(), item.caption) << item.caption;
        EXPECT_EQ(item.action->shortcut(), item.shortcut) << item.caption;
    }
    for (QAction *separator : {f.N1, f.N2, f.N3, f.N4, f.N5})
        EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(f.File1->title(), "&File");
    EXPECT_EQ(f.Edit1->title(), "&Edit");
    EXPECT_EQ(f.Help1->title(), "&Help");
}

TEST_F(FormFixture, LayoutKeepsTheDesignSizes)
{
    TMainForm &f = showForm();
    // The splitter tests start from this width and use 161 as a literal, so a change here has to
    // be made there too.
    EXPECT_EQ(f.TreeViewPanel->width(), 161);
    EXPECT_EQ(f.Splitter->width(), 2);
    EXPECT_EQ(f.Panel3->height(), 46);
    EXPECT_EQ(f.Panel4->height(), 57);
    EXPECT_EQ(f.Panel1->height(), 42);
    EXPECT_EQ(f.StatusBar1->height(), 19);
    EXPECT_EQ(f.SearchButton->geometry(), QRect(272, 9, 75, 25));
    EXPECT_EQ(f.FilterDateButton->geometry(), QRect(329, 5, 107, 23));
    EXPECT_EQ(f.TreeView1->indentation(), 19);
    // family() returns the name that was asked for, so this holds even where Arial is not
    // installed and another font is drawn.
    EXPECT_EQ(f.font().family(), "Arial");
    // pixelSize() is -1 for a font sized in points, so this also checks that the size was given in
    // pixels.
    EXPECT_EQ(f.font().pixelSize(), 13);
}

TEST_F(FormFixture, CloseMenuClosesTheWindow)
{
    TMainForm &f = showForm();
    // The window is read after it has closed, so closing may hide it but must not delete it.
    f.Exit1->trigger();
    EXPECT_FALSE(f.isVisible());
}

TEST_F(FormFixture, StatusPanelsShowTheirTextsWhole)
{
    TMainForm &f = showForm();
    // Direct children only, so that a label nested inside a panel would not be counted as a panel.
    const QList<QLabel *> panels = f.StatusBar1->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 3);
    for (QLabel *panel : panels) {
        // contentsRect() leaves out the frame and margins, so its height is what the text really
        // has.
        const QRect text = panel->contentsRect();
        const int lineHeight = panel->fontMetrics().height();
        // Descenders and underscores included, as in " Searching: /usr/share/locale/nn/LC_MESSAGES".
        EXPECT_GE(text.height(), lineHeight) << "panel " << panels.indexOf(panel);
        // Both rectangles are in the status bar's coordinates because the panels are its direct
        // children. With a height of 19, rect().bottom() is 18.
        EXPECT_LE(panel->geometry().bottom(), f.StatusBar1->rect().bottom());
    }
}

TEST_F(FormFixture, ControlsWithoutCaptionsAreNamedAfterTheirLabels)
{
    TMainForm &f = showForm();
    // Through the accessibility interface, as a screen reader asks.
    const auto nameOf = [](QWidget *w) {
        // The interface can be null; the empty name then fails the comparison instead of crashing
        // the test.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(nameOf(f.FileSpecComboBox), "Find");
    EXPECT_EQ(nameOf(f.ListBox1), "Directories to search");
    EXPECT_EQ(nameOf(f.ListView1), "Files Found");
    // The label reads "Search directory:" on this page; the name leaves out its colon.
    EXPECT_EQ(nameOf(f.TreeView1), "Search directory");
    f.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(nameOf(f.TreeView1), "Copy/Move destination") << "the tree's label follows the page";
}
