// The window's Size column, totals, filter over the found rows and Undo, over a fixture folder.
#include "result_list_fixture.h"

#include "brindle/logic/rename_target.h"
#include "brindle/logic/result_model.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using platform::MessageButton;
using platform::ScriptedMessageBoxes;

namespace {

// Helpers that call the form's handlers directly and leave the results to be read from its model
// and status bar. Message boxes are answered by a ScriptedMessageBoxes object, which has to be
// alive while the handler that may ask is running.
class ResultViewTest : public ResultListFixture {
protected:
    // Searches the folder of the rows for every file, as the Search button does.
    void search()
    {
        TMainForm &f = form();
        // Leaves the fixture's folder as the only one searched.
        f.ListBox1->clear();
        // Passing the list as parent both adds the item and hands over its ownership.
        auto *item = new QListWidgetItem(QString::fromUtf8(root() + "/dir"), f.ListBox1);
        // The raw bytes go along with the text, because a path that is not valid UTF-8 would not
        // survive the conversion to QString.
        item->setData(brindle::BytesRole, root() + "/dir");
        f.FilterTypeComboBox->setCurrentIndex(0);
        ScriptedMessageBoxes boxes(messageBoxes());
        f.SearchButtonClick();
    }

    QStringList captions()
    {
        QStringList shown;
        // The 5 is the length of "/dir/", so <root>/dir/small shows as "small". This holds only
        // for rows directly under the fixture's dir; the path of any other row would be cut in the
        // wrong place.
        for (int row = 0; row < form().ListView1Items->rowCount(); ++row)
            shown << QString::fromUtf8(form().ListView1Items->pathAt(row).mid(root().size() + 5));
        return shown;
    }

    QString totals() { return form().statusText(brindle::StatusPanel::Totals); }

    // A header click, until its sort is applied.
    void sortBy(brindle::ResultColumn column)
    {
        form().ListView1ColumnClick(int(column));
        // The sort may finish after the click returns, so events are processed until it is no
        // longer pending. A failed ASSERT leaves only this helper: after a timeout the test is
        // marked failed, but the calling test carries on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form().sortPending(); }));
    }

    void typeFilter(const QString &text)
    {
        TMainForm &f = form();
        // Opens the filter panel first, as a user must before typing.
        f.FilterRows1Click();
        f.FilterEdit->setText(text);
    }

    // Renames the file of row `row` to `name` in its folder, as a confirmed caption edit does.
    void rename(int row, const QByteArray &name)
    {
        TMainForm &f = form();
        // Read before the edit, since the handler is given the old path along with the row's id
        // and place.
        const QByteArray old = f.ListView1Items->pathAt(row);
        QString text = QString::fromUtf8(path(name));
        f.ListView1Edited({f.ListView1Items->idAt(row), row, old}, text);
    }

    void undo(QList<MessageButton> answers = {}, QStringList *asked = nullptr)
    {
        ScriptedMessageBoxes boxes(messageBoxes(), answers);
        form().Undo1Click();
        // The texts have to be taken while boxes still exists; it goes away when the helper
        // returns.
        if (asked)
            *asked = boxes.texts();
    }
};

} // namespace

TEST_F(ResultViewTest, TheSearchKeepsEachFilesSizeAndTheStatusBarAddsThemUp)
{
    mkdir("dir");
    writeFile("dir/small", QByteArray(100, 'x'));
    writeFile("dir/big", QByteArray(3000, 'x'));
    writeFile("dir/empty", {});
    search();
    TMainForm &f = form();
    ASSERT_EQ(f.ListView1Items->rowCount(), 3);
    // Rows are looked up by path because the search lists files in whatever order the folder
    // yields them.
    QStringList sizes;
    for (const char *name : {"small", "big", "empty"})
        sizes << f.ListView1Items->index(f.ListView1Items->rowOfPath(path(name)), int(brindle::ResultColumn::Size))
                     .data()
                     .toString();
    // 3000 / 1024 is 2.93, shown as 2.9 KB, and the sum 3100 / 1024 is 3.03, shown as 3.0 KB.
    // Below 1024 the plain byte count is shown.
    EXPECT_EQ(sizes, QStringList({"100 bytes", "2.9 KB", "0 bytes"}));
    EXPECT_EQ(totals(), " 3.0 KB in all");

    select({f.ListView1Items->rowOfPath(path("small")), f.ListView1Items->rowOfPath(path("big"))});
    EXPECT_EQ(totals(), " 2 selected, 3.0 KB of 3.0 KB") << "at once on a selection change";
    // Takes one row out of the selection, so the selected sum has to go down as well as up: 3100 -
    // 3000 leaves 100 bytes.
    f.ListView1->selectionModel()->select(f.ListView1Items->index(f.ListView1Items->rowOfPath(path("big")), 0),
                                          QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    EXPECT_EQ(totals(), " 1 selected, 100 bytes of 3.0 KB");
    f.SelectAll1Click();
    // The empty file raises the count to 3 but leaves the sum as it was.
    EXPECT_EQ(totals(), " 3 selected, 3.0 KB of 3.0 KB");

    // A deleted row leaves both sums.
    {
        // Select All is still in force here; without clearing it the delete could take more than
        // the big file.
        f.ListView1->clearSelection();
        select({f.ListView1Items->rowOfPath(path("big"))});
        ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
        f.DeleteButtonClick();
    }
    EXPECT_EQ(totals(), " 100 bytes in all");
}

TEST_F(ResultViewTest, TheSizeColumnSortsLargestFirstAndANewSearchTakesTheArrowAway)
{
    mkdir("dir");
    writeFile("dir/a", QByteArray(10, 'x'));
    writeFile("dir/b", QByteArray(30, 'x'));
    writeFile("dir/c", QByteArray(10, 'x'));
    writeFile("dir/d", QByteArray(20, 'x'));
    search();
    TMainForm &f = form();
    // The walk's order is the folder's; a name sort makes ties' order known first.
    sortBy(brindle::ResultColumn::Name);
    // The first click on Name turns the starting ascending order to descending, the second brings
    // it back.
    sortBy(brindle::ResultColumn::Name);
    ASSERT_EQ(captions(), QStringList({"a", "b", "c", "d"}));
    // Unlike names and dates, sizes start descending: 30, 20, 10, 10. Files a and c tie and keep
    // their name order, in this direction and after the second click.
    sortBy(brindle::ResultColumn::Size);
    EXPECT_EQ(captions(), QStringList({"b", "d", "a", "c"})) << "largest first, level sizes in their order";
    sortBy(brindle::ResultColumn::Size);
    EXPECT_EQ(captions(), QStringList({"a", "c", "d", "b"}));
    EXPECT_TRUE(f.ListView1->header()->isSortIndicatorShown());
    EXPECT_EQ(f.ListView1->header()->sortIndicatorSection(), int(brindle::ResultColumn::Size));

    // The new rows are unsorted, so an arrow would claim an order they do not have, while
    // SortColumn keeps its value.
    search();
    EXPECT_FALSE(f.ListView1->header()->isSortIndicatorShown()) << "the rows are in the walk's order again";
    EXPECT_EQ(f.SortColumn, int(brindle::ResultColumn::Size)) << "the remembered sort stays";
}

TEST_F(ResultViewTest, TheFilterNarrowsTheRowsAndCommandsActOnTheShownSelectedOnes)
{
    TMainForm &f = form();
    addRows({"report.txt", "photo.jpg", "notes.txt", "song.mp3"});
    EXPECT_FALSE(f.FilterPanel->isVisible()) << "hidden until asked for";
    // Opening the Edit menu is what brings its actions up to date, so the handler runs before
    // their state is read.
    f.Edit1Click();
    EXPECT_TRUE(f.FilterRows1->isEnabled());
    EXPECT_EQ(f.FilterRows1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));

    // Upper case on purpose: the match ignores case.
    typeFilter("TXT");
    EXPECT_TRUE(f.FilterPanel->isVisible());
    EXPECT_EQ(captions(), QStringList({"report.txt", "notes.txt"}));
    EXPECT_EQ(totals(), " 2 of 4 shown; 0 bytes in all");
    // All four names have an "o" somewhere before the dot, so this pattern hides nothing, while
    // "n*.txt" leaves one row.
    typeFilter("*o*.*"); // a wildcard matches the name
    EXPECT_EQ(captions(), QStringList({"report.txt", "photo.jpg", "notes.txt", "song.mp3"}));
    typeFilter("n*.txt");
    EXPECT_EQ(captions(), QStringList({"notes.txt"}));
    typeFilter("o");
    EXPECT_EQ(captions(), QStringList({"report.txt", "photo.jpg", "notes.txt", "song.mp3"}));
    typeFilter(".txt");

    // Select All and Delete take the shown rows only; the hidden files stay, rows and all.
    f.SelectAll1Click();
    {
        ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
        f.DeleteButtonClick();
        // value(0) gives an empty string if no box appeared, so the check fails cleanly instead of
        // indexing an empty list. The count of 2 shows that Select All passed over the hidden
        // rows.
        EXPECT_EQ(boxes.texts().value(0).toStdString(), "Do you wish to delete 2 selected files ?");
    }
    EXPECT_FALSE(exists(path("report.txt")));
    EXPECT_FALSE(exists(path("notes.txt")));
    EXPECT_TRUE(exists(path("photo.jpg")));
    EXPECT_TRUE(exists(path("song.mp3")));
    // The filter still holds and both matching rows are gone; the other two are hidden, not lost.
    EXPECT_EQ(captions(), QStringList());

    // Escape clears the filter: every row shows again.
    QTest::keyClick(f.FilterEdit, Qt::Key_Escape);
    EXPECT_FALSE(f.FilterPanel->isVisible());
    EXPECT_EQ(captions(), QStringList({"photo.jpg", "song.mp3"}));
    EXPECT_EQ(totals(), " 0 bytes in all");

    typeFilter("song");
    f.FilterEdit->clear();
    EXPECT_EQ(captions(), QStringList({"photo.jpg", "song.mp3"})) << "a cleared field shows every row";

    typeFilter("song");
    // Only photo.jpg and song.mp3 are still on disk, so the 2 rows expected below mean that the
    // filter "song" no longer hides anything.
    search();
    EXPECT_FALSE(f.ListView1Items->isFiltered()) << "a new search clears the filter";
    EXPECT_EQ(f.FilterEdit->text(), "");
    EXPECT_EQ(captions().size(), 2);
}

TEST_F(ResultViewTest, UndoRenamesBackUnlessSomethingTookTheOldName)
{
    TMainForm &f = form();
    addRows({"a", "b"});
    f.Edit1Click();
    EXPECT_FALSE(f.Undo1->isEnabled()) << "nothing done yet";
    rename(0, "renamed");
    ASSERT_TRUE(exists(path("renamed")));
    f.Edit1Click();
    EXPECT_TRUE(f.Undo1->isEnabled());
    EXPECT_EQ(f.Undo1->text(), "&Undo Rename");
    EXPECT_EQ(f.Undo1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo();
    // The fixture's files hold their own name as content, which tells the original file from a
    // newcomer of the same name.
    EXPECT_EQ(contentOf(path("a")), "a");
    EXPECT_FALSE(exists(path("renamed")));
    EXPECT_EQ(captions(), QStringList({"a", "b"})) << "the row follows";
    f.Edit1Click();
    EXPECT_FALSE(f.Undo1->isEnabled()) << "an undo is not undone";

    // Another file took the old name meanwhile: it stays, and so does the renamed one.
    rename(0, "renamed");
    // Takes the name that undo needs. Overwriting it would lose "newcomer", so both files must
    // stay and the row must keep the name "renamed".
    writeFile("dir/a", "newcomer");
    QStringList asked;
    undo({}, &asked);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("Couldn't put " + QString::fromUtf8(path("renamed")) + " back as "));
    EXPECT_EQ(contentOf(path("a")), "newcomer");
    EXPECT_EQ(contentOf(path("renamed")), "a");
    EXPECT_EQ(captions(), QStringList({"renamed", "b"}));
}

TEST_F(ResultViewTest, UndoPutsMovedFilesBackWithTheirRowsAndADeleteDisablesIt)
{
    TMainForm &f = form();
    addRows({"a", "b", "c"});
    mkdir("dst");
    writeFile("dir/x", "kept"); // no row
    select({0, 2});
    // CopyMove takes its destination from CurrentPath, so this has to be set before the call.
    f.CurrentPath = root() + "/dst";
    {
        ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
        f.CopyMove(brindle::Transfer::Move);
    }
    ASSERT_TRUE(exists(root() + "/dst/a"));
    ASSERT_EQ(captions(), QStringList({"b"}));
    // Something took one old name meanwhile: that file stays moved, the other goes back.
    writeFile("dir/c", "newcomer");
    QStringList asked;
    // Only c is blocked, so one box appears and Ok answers it; a must still go back, since one
    // failure does not stop the rest.
    undo({MessageButton::Ok}, &asked);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(contentOf(path("a")), "a");
    EXPECT_FALSE(exists(root() + "/dst/a"));
    EXPECT_EQ(contentOf(root() + "/dst/c"), "c");
    EXPECT_EQ(contentOf(path("c")), "newcomer");
    // The row for a left the list with the move, so it returns at the end, after b, not in its old
    // first place.
    EXPECT_EQ(captions(), QStringList({"b", "a"})) << "the row of the file put back comes back";
    // Index 2 is the write date: the row comes back with its dates, not only its path.
    EXPECT_EQ(f.ListView1Items->rowAt(1).dates[2], 3.0);

    // A delete cannot be undone, and the menu says so.
    rename(0, "renamed");
    // The rename just before gave Undo something to offer. Deleting the file must withdraw that
    // offer, not leave the older rename to be undone.
    select({0});
    {
        ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
        f.DeleteButtonClick();
    }
    f.Edit1Click();
    EXPECT_FALSE(f.Undo1->isEnabled());
    EXPECT_EQ(f.Undo1->text(), "Can't &Undo Delete");
}

TEST_F(ResultViewTest, AfterANewSearchUndoFindsWhatItCanByPath)
{
    addRows({"a"});
    rename(0, "renamed");
    // Replaces the rows after the rename was recorded, so undo has to find the row by the path
    // "renamed" to update it.
    search(); // lists "renamed"
    ASSERT_EQ(captions(), QStringList({"renamed"}));
    undo();
    EXPECT_EQ(captions(), QStringList({"a"})) << "the row the new search found follows";
    EXPECT_TRUE(exists(path("a")));
}

TEST_F(ResultViewTest, UndoPutsTrashedFilesBackUnlessSomethingTookTheOldName)
{
    QTemporaryDir dataHome;
    // If the variable was unset, this is empty and is put back as empty, which the XDG base
    // directory rules treat like unset.
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    // Runs on an early return from a failed ASSERT too. Being declared after dataHome, it restores
    // the variable before the temporary folder is deleted.
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", previous); });
    const QByteArray trash = QFile::encodeName(dataHome.path()) + "/Trash";
    TMainForm &f = form();
    addRows({"a", "b", "c"});
    select({0, 2});
    {
        ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
        f.MoveToTrash1Click();
    }
    ASSERT_EQ(captions(), QStringList({"b"}));
    ASSERT_TRUE(exists(trash + "/files/a"));
    f.Edit1Click();
    EXPECT_TRUE(f.Undo1->isEnabled());
    EXPECT_EQ(f.Undo1->text(), "&Undo Move to Trash");

    // Something took one old name meanwhile: it stays, and that file stays in the trash.
    writeFile("dir/c", "newcomer");
    // Scripted here instead of through undo(), which hands back only the texts; the detail line is
    // checked as well.
    ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Ok});
    f.Undo1Click();
    // An ASSERT, because the lines below index the first box.
    ASSERT_EQ(boxes.asked().size(), 1);
    EXPECT_EQ(boxes.asked()[0].text, "Couldn't put " + QString::fromUtf8(trash + "/files/c") + " back as "
                                         + QString::fromUtf8(path("c")));
    EXPECT_EQ(boxes.asked()[0].detail, "Another file now has its old name; nothing was replaced");
    EXPECT_EQ(contentOf(path("a")), "a");
    EXPECT_FALSE(exists(trash + "/files/a"));
    // A trashed file has two parts, its content under files and its record under info; restoring
    // must remove both, or the trash would list a file it no longer holds.
    EXPECT_FALSE(exists(trash + "/info/a.trashinfo")) << "the trash forgets what it gave back";
    EXPECT_EQ(contentOf(path("c")), "newcomer");
    EXPECT_EQ(contentOf(trash + "/files/c"), "c");
    EXPECT_EQ(captions(), QStringList({"b", "a"})) << "the row of the file put back comes back";
}
