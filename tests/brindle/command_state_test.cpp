// Which buttons and menu entries are enabled, when that is worked out, and the shortcut keys.
#include "brindle/logic/result_model.h"
#include "brindle/forms/main_form.h"
#include "form_fixture.h"
#include "platform/widgets/report_view.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One row of the table below: how many items to create and how many of them, counted from the
// first, to select. A selected count should not exceed its total.
struct State {
    int page;
    int entries, selectedEntries;
    int rows, selectedRows;
    int copied;
};

} // namespace

// Puts the form into a given State and reads back which commands it enables. Tests go through
// form(), which prepares the window and sets m_results on its first call.
class CommandStateTest : public FormFixture {
protected:
    TMainForm &form()
    {
        TMainForm &f = showForm();
        // Runs once per test. The model tester then watches each change of the result model and
        // aborts on a broken one; the window has to be active because shortcut keys reach only an
        // active window.
        if (!m_results) {
            m_results = f.ListView1Items;
            m_tester = std::make_unique<QAbstractItemModelTester>(
                m_results, QAbstractItemModelTester::FailureReportingMode::Fatal);
            f.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        }
        return f;
    }
    // Rebuilds everything a State describes, so cases can follow one another on the same form. It
    // does not call UpdateButtons: a test that looks at the buttons has to do that itself, as
    // enabledCommands does.
    void apply(const State &s)
    {
        TMainForm &f = form();
        f.ListBox1->clear();
        for (int i = 0; i < s.entries; ++i) {
            f.ListBox1->addItem(QStringLiteral("/dir%1").arg(i));
            // With 2 entries and 1 selected, /dir0 is selected and /dir1 is not.
            f.ListBox1->item(i)->setSelected(i < s.selectedEntries);
        }
        m_results->clear();
        for (int i = 0; i < s.rows; ++i)
            m_results->append(QByteArray("/found/file") + QByteArray::number(i), {1.0, 2.0, 3.0});
        // The appended rows must be in the model before selectRow asks for their indexes, since an
        // index outside the model selects nothing.
        m_results->flush();
        f.ListView1->clearSelection();
        for (int i = 0; i < s.selectedRows; ++i)
            selectRow(i);
        f.CopyList.clear();
        for (int i = 0; i < s.copied; ++i)
            f.CopyList.append("/found/file");
        f.PageControl1->setCurrentIndex(s.page);
    }
    void selectRow(int row)
    {
        // Select without Clear adds to the selection, so calling this for rows 0 and 1 leaves both
        // selected. Rows widens it from the first column to the whole row.
        form().ListView1->selectionModel()->select(m_results->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Opens the File and Edit menus and the two pop-up menus as their handlers do, and names every
    // button and entry that is then enabled.
    std::set<std::string> enabledCommands()
    {
        TMainForm &f = form();
        // The buttons are worked out by UpdateButtons and the entries by the menu handlers, so all
        // five calls are needed; a skipped one would leave the state of the previous case to be
        // read.
        f.UpdateButtons();
        f.File1Click();
        f.Edit1Click();
        f.PopupMenu1Popup();
        f.PopupMenu3Popup();
        const std::pair<QObject *, const char *> commands[] = {
            {f.RemoveButton, "Remove"}, {f.ClearButton, "Clear"}, {f.SearchButton, "Search"},
            {f.CopyButton, "Copy"}, {f.PasteButton, "Paste"}, {f.RenameButton, "Rename"},
            {f.DeleteButton, "Delete"}, {f.Delete1, "Delete1"}, {f.Rename1, "Rename1"},
            {f.DateFilter1, "DateFilter1"}, {f.Copy1, "Copy1"}, {f.Paste1, "Paste1"},
            {f.SelectAll1, "SelectAll1"}, {f.Copy2, "Copy2"}, {f.Delete2, "Delete2"},
            {f.Rename2, "Rename2"}, {f.SelectAll2, "SelectAll2"}, {f.Paste2, "Paste2"},
        };
        std::set<std::string> enabled;
        for (auto [command, name] : commands) {
            // Buttons and actions share no base class with isEnabled(), but both have the property
            // "enabled", which can be read through QObject.
            if (command->property("enabled").toBool())
                enabled.insert(name);
        }
        return enabled;
    }
    // Sends a key to the window's focus, as typing does.
    void type(QWidget *focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        focus->setFocus();
        QTest::keyClick(focus, key, modifiers);
    }

    // Null until form() has run; apply() calls it before using this.
    brindle::ResultModel *m_results = nullptr;

private:
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// The table shows the rules. Remove needs a selected directory, Clear and Search a listed one, on
// either page. Copy and Delete need a selected row and Rename exactly one, whatever the page,
// while their menu entries also need the Files Found page. The paste commands look at the copy
// list alone, and DateFilter1 at the page.
TEST_F(CommandStateTest, EachCommandIsEnabledExactlyByItsRule)
{
    using Names = std::set<std::string>;
    struct Case {
        const char *name;
        State setup;
        Names enabled;
    };
    // Page, directory entries and selected ones, result rows and selected ones, copied paths.
    const Case cases[] = {
        {"start", {0, 0, 0, 0, 0, 0}, {"DateFilter1"}},
        {"directories listed", {0, 2, 0, 0, 0, 0}, {"Clear", "Search", "DateFilter1"}},
        {"a directory selected", {0, 2, 1, 0, 0, 0}, {"Remove", "Clear", "Search", "DateFilter1"}},
        {"rows from an earlier search, on the Search Spec page", {0, 0, 0, 3, 1, 0},
         {"Copy", "Rename", "Delete", "DateFilter1"}},
        {"a copy list, on the Search Spec page", {0, 0, 0, 0, 0, 1},
         {"Paste", "Paste1", "Paste2", "DateFilter1"}},
        {"Files Found without rows", {1, 0, 0, 0, 0, 0}, {}},
        {"rows, none selected", {1, 0, 0, 3, 0, 0}, {"SelectAll1", "SelectAll2"}},
        {"one row selected", {1, 0, 0, 3, 1, 0},
         {"Copy", "Rename", "Delete", "Delete1", "Rename1", "Copy1", "SelectAll1", "Copy2",
          "Delete2", "Rename2", "SelectAll2"}},
        {"two rows selected", {1, 0, 0, 3, 2, 0},
         {"Copy", "Delete", "Delete1", "Copy1", "SelectAll1", "Copy2", "Delete2", "SelectAll2"}},
        {"every row selected, a copy list", {1, 0, 0, 3, 3, 2},
         {"Copy", "Delete", "Paste", "Delete1", "Copy1", "Paste1", "SelectAll1", "Copy2", "Delete2",
          "SelectAll2", "Paste2"}},
        {"directory buttons on the Files Found page", {1, 2, 2, 1, 1, 0},
         {"Remove", "Clear", "Search", "Copy", "Rename", "Delete", "Delete1", "Rename1", "Copy1",
          "SelectAll1", "Copy2", "Delete2", "Rename2", "SelectAll2"}},
    };
    for (const Case &c : cases) {
        apply(c.setup);
        EXPECT_EQ(enabledCommands(), c.enabled) << c.name;
        TMainForm &f = form();
        // These are enabled in each state. The casts give the braced list one element type,
        // without which the loop could not deduce it.
        for (QObject *always : {static_cast<QObject *>(f.AddButton), static_cast<QObject *>(f.Refresh1),
                                static_cast<QObject *>(f.Exit1), static_cast<QObject *>(f.Contents1),
                                static_cast<QObject *>(f.About1), static_cast<QObject *>(f.CopyToHere1),
                                static_cast<QObject *>(f.MoveToHere1), static_cast<QObject *>(f.Cancel1)})
            EXPECT_TRUE(always->property("enabled").toBool()) << c.name;
    }
}

TEST_F(CommandStateTest, MenusWorkOutTheirEntriesWhenTheyOpen)
{
    apply({1, 0, 0, 3, 1, 1});
    TMainForm &f = form();
    // Switched off by hand, so that they can be on again only if opening a menu works them out.
    for (QAction *entry : {f.Delete1, f.Copy1, f.Copy2})
        entry->setEnabled(false);
    for (QMenu *menu : {f.File1, f.Edit1, f.PopupMenu1}) {
        // popup() returns at once, unlike exec(), so the menu can be closed on the next line; its
        // signal for opening has been sent by then.
        menu->popup(f.mapToGlobal(QPoint(20, 20)));
        menu->close();
    }
    EXPECT_TRUE(f.Delete1->isEnabled());
    EXPECT_TRUE(f.Copy1->isEnabled());
    EXPECT_TRUE(f.Copy2->isEnabled());
}

TEST_F(CommandStateTest, ButtonsFollowClicksInTheListButNotSelectAllOrKeys)
{
    apply({1, 0, 0, 3, 0, 0});
    TMainForm &f = form();
    f.UpdateButtons();
    // An item view receives its mouse events on the viewport, and visualRect gives positions in
    // the viewport's coordinates.
    QWidget *list = f.ListView1->viewport();
    const auto rowCenter = [&](int row) { return f.ListView1->visualRect(m_results->index(row, 0)).center(); };

    f.SelectAll1->trigger();
    EXPECT_EQ(f.selectedResultCount(), 3);
    EXPECT_FALSE(f.CopyButton->isEnabled()) << "Select All leaves the buttons as they were";
    f.Edit1Click();
    EXPECT_TRUE(f.Copy1->isEnabled()) << "the menu shows the truth";

    // A plain click on one of several selected rows selects only it once the button is released.
    QTest::mouseClick(list, Qt::LeftButton, {}, rowCenter(1));
    EXPECT_EQ(f.selectedResultCount(), 1);
    EXPECT_TRUE(f.RenameButton->isEnabled());
    EXPECT_TRUE(f.CopyButton->isEnabled());

    // Shift+Down extends the selection from row 1 to row 2. Two rows would disable Rename if the
    // buttons were worked out now.
    QTest::keyClick(f.ListView1, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.selectedResultCount(), 2);
    EXPECT_TRUE(f.RenameButton->isEnabled()) << "a selection made with the keys changes nothing";

    // There and back again: the clicks below need the result list to be showing.
    f.PageControl1->setCurrentIndex(0);
    f.PageControl1->setCurrentIndex(1);
    EXPECT_TRUE(f.RenameButton->isEnabled()) << "nor does a change of page";

    // Ctrl adds row 0 to rows 1 and 2. This click does refresh the buttons, so Rename goes off
    // with three rows while Delete stays on.
    QTest::mouseClick(list, Qt::LeftButton, Qt::ControlModifier, rowCenter(0));
    EXPECT_EQ(f.selectedResultCount(), 3);
    EXPECT_FALSE(f.RenameButton->isEnabled());
    EXPECT_TRUE(f.DeleteButton->isEnabled());

    // 60 pixels below the middle of the last row lies past the rows, where a plain click clears
    // the selection.
    const QPoint belowTheRows = rowCenter(2) + QPoint(0, 60);
    QTest::mouseClick(list, Qt::LeftButton, {}, belowTheRows);
    EXPECT_EQ(f.selectedResultCount(), 0);
    EXPECT_FALSE(f.DeleteButton->isEnabled()) << "a click on the empty area counts too";
}

TEST_F(CommandStateTest, ShortcutKeysObeyTheirMenuEntryOnBothPages)
{
    TMainForm &f = form();
    // The counts run on through both halves of the test: a 1 that is expected again later means
    // that the key did nothing the second time.
    QSignalSpy copies(f.Copy1, &QAction::triggered);
    QSignalSpy pastes(f.Paste1, &QAction::triggered);
    QSignalSpy refreshes(f.Refresh1, &QAction::triggered);

    // Search Spec page, with rows selected and paths copied by an earlier search.
    apply({0, 1, 0, 3, 1, 1});
    for (QAction *entry : {f.Copy1, f.Paste1, f.SelectAll1})
        entry->setEnabled(true); // as a menu opened on the other page left them
    // The entry is enabled and a row is selected, yet nothing is copied: the key goes by the rule
    // for the current page, not by the state a menu left behind.
    type(f.ListBox1, Qt::Key_C);
    EXPECT_EQ(copies.count(), 0) << "Ctrl+C";
    type(f.ListBox1, Qt::Key_A);
    EXPECT_EQ(f.selectedResultCount(), 1) << "Ctrl+A";
    EXPECT_EQ(f.ListBox1->selectedItems().size(), 0) << "Ctrl+A is not the list's own";
    type(f.ListBox1, Qt::Key_V);
    EXPECT_EQ(pastes.count(), 1) << "Ctrl+V with a copy list";
    f.PopupMenu2->hide(); // Paste opened the drop menu, which would take the next keys
    type(f.ListBox1, Qt::Key_F5, Qt::NoModifier);
    EXPECT_EQ(refreshes.count(), 1) << "F5";

    // Files Found page, with the entries left disabled by a menu opened on the first page.
    apply({1, 0, 0, 3, 1, 0});
    // Enables Rename for the one selected row, which the check after Ctrl+A relies on. Edit1Click
    // on the first page then disables SelectAll1, and going back to the second page does not
    // enable it.
    f.UpdateButtons();
    f.Edit1Click();
    f.PageControl1->setCurrentIndex(0);
    f.Edit1Click();
    f.PageControl1->setCurrentIndex(1);
    ASSERT_FALSE(f.SelectAll1->isEnabled());
    type(f.ListView1, Qt::Key_C);
    EXPECT_EQ(copies.count(), 1) << "Ctrl+C with a row selected";
    f.CopyList.clear(); // what that copy recorded, for the Ctrl+V below
    type(f.ListView1, Qt::Key_A);
    EXPECT_EQ(f.selectedResultCount(), 3) << "Ctrl+A";
    EXPECT_TRUE(f.RenameButton->isEnabled()) << "Select All by key refreshes no button";
    type(f.ListView1, Qt::Key_V);
    EXPECT_EQ(pastes.count(), 1) << "Ctrl+V without a copy list";
    type(f.ListView1, Qt::Key_F5, Qt::NoModifier);
    EXPECT_EQ(refreshes.count(), 2) << "F5";
}

TEST_F(CommandStateTest, EditingKeysInATextFieldStayTheFieldsOwn)
{
    // A copy list is present, so Ctrl+V would trigger Paste1 from elsewhere in the window; the
    // count of 0 comes from the text field keeping the key.
    apply({0, 0, 0, 0, 0, 1});
    TMainForm &f = form();
    QSignalSpy pastes(f.Paste1, &QAction::triggered);
    type(f.FileSpecComboBox, Qt::Key_V);
    EXPECT_EQ(pastes.count(), 0);
}
