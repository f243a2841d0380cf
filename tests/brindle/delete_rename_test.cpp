// Deleting the selected result rows' files, and renaming a file by editing its row's caption.
#include "brindle/forms/cancel_dlg.h"
#include "brindle/logic/event_pump.h"
#include "brindle/logic/result_model.h"
#include "brindle/forms/main_form.h"
#include "platform/widgets/report_view.h"
#include "result_list_fixture.h"
#include "platform/widgets/message_box.h"
#include "support/scripted_drag.h"
#include "support/stuck_calls.h"

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <utility>

using platform::MessageButton;
using platform::MessageKind;

// Checks deletion of the selected result rows' files and the renaming of a file through its row's
// caption editor, comparing the disk, the rows, the message boxes and the status text. A test
// makes files and rows with the fixture, selects rows, and puts its answers in a
// ScriptedMessageBoxes object before it starts the command, because the question is asked while
// the command runs. Callbacks given to atPump, whenHeld or dragFrom act in the middle of a
// command, as a user would. A rename starts only after its editor has closed, so the tests let
// events run with settle() before they look at the result. Where one test goes through several
// cases, all of them share one window and one folder, so each round first clears what the last one
// left.
class DeleteRenameTest : public ResultListFixture {
protected:
    QStringList captions()
    {
        // Captions come back in row order, so comparing the list checks which rows are left and
        // also how they are sorted.
        QStringList result;
        for (int row = 0; row < form().ListView1Items->rowCount(); ++row)
            result << form().ListView1Items->caption(row);
        return result;
    }

    // Lets the events of a closed editor run, among them the rename it confirmed.
    static void settle()
    {
        // One round is not enough to count on: closing the editor queues the rename, and that work
        // may queue more in its turn.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// The number of files decides the wording: one file is named by its path in the question and the
// dialog's title, while twelve are only counted. The second case leaves gaps at rows 4, 11 and 13,
// so a delete that took a whole range instead of the selected rows would be noticed.
TEST_F(DeleteRenameTest, DeleteAsksOnceAndRemovesTheSelectedFilesOnly)
{
    struct Case {
        const char *name;
        int rows;
        QList<int> selected;
        QString question, caption;
    } cases[] = {
        {"one row", 4, {2}, "Do you wish to delete %1 ?", "Deleting %1"},
        {"twelve rows", 15, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 14},
         "Do you wish to delete 12 selected files ?", "Deleting 12 selected files"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm &f = form();
        f.ListView1Items->clear();
        QList<QByteArray> names;
        for (int i = 0; i < c.rows; ++i)
            names << QByteArray(c.name).replace(' ', '-') + '-' + QByteArray::number(i);
        addRows(names);
        // Each call adds its row to the selection, so twelve calls end with twelve selected rows.
        for (const int row : c.selected)
            select({row});
        // The copy list is filled first so that finding it empty later means something. In the
        // first case its file, number 0, is not deleted, which shows that a confirmed delete
        // empties the whole list and not just the entries of deleted files.
        f.CopyList = {path(names[0])};
        const QString single = QString::fromUtf8(path(names[c.selected.first()]));

        QString dialogCaption;
        // The progress dialog exists only while the delete runs, so its title has to be read from
        // inside the pump. Once DeleteButtonClick returns, cancelDialog() gives null.
        atPump([&] {
            if (TCancelDlg *dialog = cancelDialog())
                dialogCaption = dialog->windowTitle();
        });
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
        f.DeleteButtonClick();

        ASSERT_EQ(boxes.asked().size(), 1);
        EXPECT_EQ(boxes.asked()[0].kind, MessageKind::Warning);
        EXPECT_EQ(boxes.asked()[0].buttons, MessageButton::Yes | MessageButton::No);
        // Only the first question contains %1; for the twelve files the replacement finds nothing
        // and leaves the text as it is.
        EXPECT_EQ(boxes.asked()[0].text, QString(c.question).replace("%1", single));
        EXPECT_EQ(dialogCaption, QString(c.caption).replace("%1", single));
        EXPECT_EQ(cancelDialog(), nullptr);
        QStringList left;
        // One pass checks both directions: a selected file must be gone, and any other must still
        // be there and is collected for the caption check. With 15 rows and 12 selected, 3
        // captions remain and the panel shows " Files: 3".
        for (int i = 0; i < c.rows; ++i) {
            EXPECT_EQ(exists(path(names[i])), !c.selected.contains(i)) << names[i].constData();
            if (!c.selected.contains(i))
                left << QString::fromUtf8(path(names[i]));
        }
        EXPECT_EQ(captions(), left);
        EXPECT_EQ(f.FileCount, c.rows - c.selected.size());
        EXPECT_EQ(f.statusText(brindle::StatusPanel::FileCount), " Files: " + QString::number(c.rows - c.selected.size()));
        EXPECT_TRUE(f.CopyList.isEmpty());
        EXPECT_FALSE(f.DeleteButton->isEnabled()) << "the buttons follow: nothing is selected now";
    }
}

TEST_F(DeleteRenameTest, NoDeletesNothingButRefreshesTheCountAndTheButtons)
{
    TMainForm &f = form();
    addRows({"a", "b", "c"});
    select({1});
    f.CopyList = {path("a")};
    // The button and the panel are put in a wrong state on purpose. If answering No skipped the
    // refresh, the button would stay off and the panel would still say "stale".
    f.DeleteButton->setEnabled(false);
    f.setStatusText(brindle::StatusPanel::FileCount, "stale");

    platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::No});
    f.DeleteButtonClick();

    EXPECT_EQ(boxes.texts(), QStringList{"Do you wish to delete " + QString::fromUtf8(path("b")) + " ?"});
    EXPECT_TRUE(exists(path("b")));
    EXPECT_EQ(f.ListView1Items->rowCount(), 3);
    EXPECT_EQ(f.statusText(brindle::StatusPanel::FileCount), " Files: 3");
    EXPECT_EQ(f.CopyList, QList<QByteArray>{path("a")}) << "only a confirmed delete empties it";
    EXPECT_TRUE(f.DeleteButton->isEnabled());
}

// With nothing selected the command ends after an information box and changes nothing. The panel
// is set to 9 although there is one row, so a refresh of the count, which does happen after the
// answer No, would show up here as " Files: 1".
TEST_F(DeleteRenameTest, NothingSelectedSaysSoWhateverStartsTheCommand)
{
    TMainForm &f = form();
    addRows({"a"});
    f.CopyList = {path("a")};
    f.setStatusText(brindle::StatusPanel::FileCount, " Files: 9");
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"the button", [&] { f.DeleteButton->click(); }},
        {"the Delete key", [&] { QTest::keyClick(f.ListView1, Qt::Key_Delete); }},
        {"a drop on the button", [&] { f.DeleteButtonDragDrop(f.DeleteButton, f.ListView1, {}); }},
    };
    for (const auto &[way, start] : ways) {
        f.DeleteButton->setEnabled(true); // as the buttons may still show an earlier selection
        platform::ScriptedMessageBoxes boxes(messageBoxes());
        start();
        EXPECT_EQ(boxes.texts(), QStringList{"Nothing selected"}) << way;
        // value(0) gives a default entry when no box was shown, so a missing box fails the check
        // instead of reading past the end of the list.
        EXPECT_EQ(boxes.asked().value(0).kind, MessageKind::Information) << way;
        EXPECT_TRUE(exists(path("a"))) << way;
        EXPECT_EQ(f.statusText(brindle::StatusPanel::FileCount), " Files: 9") << way;
        EXPECT_EQ(f.CopyList.size(), 1) << way;
    }
}

TEST_F(DeleteRenameTest, TheDeleteKeyAndADropAskTheSameQuestion)
{
    TMainForm &f = form();
    addRows({"a", "b"});
    select({0});
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"the Delete key", [&] { QTest::keyClick(f.ListView1, Qt::Key_Delete); }},
        {"a drop on the button", [&] { f.DeleteButtonDragDrop(f.DeleteButton, f.ListView1, {}); }},
    };
    for (const auto &[way, start] : ways) {
        // The answer No keeps the file and the selection, so the second way starts from the same
        // state as the first.
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::No});
        start();
        EXPECT_EQ(boxes.texts(), QStringList{"Do you wish to delete " + QString::fromUtf8(path("a")) + " ?"}) << way;
    }
    // The three buttons accept a drag only from the result list. One from the folder tree or from
    // the other list is turned down, even though both are in the same window.
    for (QWidget *button : {static_cast<QWidget *>(f.DeleteButton), static_cast<QWidget *>(f.CopyButton),
                            static_cast<QWidget *>(f.RenameButton)}) {
        EXPECT_TRUE(f.ButtonDragOver(button, f.ListView1, {}));
        EXPECT_FALSE(f.ButtonDragOver(button, f.TreeView1, {}));
        EXPECT_FALSE(f.ButtonDragOver(button, f.ListBox1, {}));
    }
}

TEST_F(DeleteRenameTest, RowsDraggedOntoDeleteAskToDeleteAndOntoRenameOpenTheEditor)
{
    TMainForm &f = form();
    addRows({"a", "b"});
    // Mouse events go to the viewport, the child widget that shows the rows, and visualRect gives
    // positions in the viewport's coordinates.
    QWidget *rows = f.ListView1->viewport();
    const QPoint onA = f.ListView1->visualRect(f.ListView1Items->index(0, 0)).center();
    const QPoint onRow = f.ListView1->visualRect(f.ListView1Items->index(1, 0)).center();
    // The buttons follow a click, not a press: a button still off takes no drop.
    platform::ScriptedMessageBoxes none(messageBoxes());
    ASSERT_TRUE(dragFrom(rows, onA, [&](testsupport::ScriptedDrag &drag) {
        EXPECT_EQ(f.selectedResultCount(), 1) << "the press selects its row";
        EXPECT_FALSE(drag.moveTo(f.DeleteButton, f.DeleteButton->rect().center()));
        drag.release();
    }));
    EXPECT_TRUE(none.asked().isEmpty());

    // A full click, press and release, selects row 1 and switches the buttons on. Without it the
    // drags below would be refused as the first one was.
    sendMouse(rows, QEvent::MouseButtonPress, onRow, Qt::LeftButton);
    sendMouse(rows, QEvent::MouseButtonRelease, onRow, Qt::NoButton);
    // Delete comes first and is answered No, so "b" is still there for the drop on Rename. That
    // drop asks nothing; it opens the row's editor with the whole path in it.
    for (QPushButton *button : {f.DeleteButton, f.RenameButton}) {
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::No});
        ASSERT_TRUE(dragFrom(rows, onRow, [&](testsupport::ScriptedDrag &drag) {
            EXPECT_EQ(drag.drag()->source(), f.ListView1);
            ASSERT_TRUE(drag.moveTo(button, button->rect().center()));
            drag.release();
        }));
        if (button == f.DeleteButton) {
            EXPECT_EQ(boxes.texts(), QStringList{"Do you wish to delete " + QString::fromUtf8(path("b")) + " ?"});
        } else {
            ASSERT_NE(editor(), nullptr);
            EXPECT_EQ(editor()->text(), QString::fromUtf8(path("b")));
            // The editor has to be closed without a rename, and its closing events run, before the
            // window is taken down.
            QTest::keyClick(editor(), Qt::Key_Escape);
            settle();
        }
    }
}

TEST_F(DeleteRenameTest, APressOnASelectedRowDragsTheWholeSelectionWhileAClickSelectsItsRowAlone)
{
    TMainForm &f = form();
    addRows({"a", "b", "c", "d"});
    select({0, 1, 2});
    // The rows were selected by the program and not by a click, so the buttons have to be brought
    // up to date by hand; a button that is off would refuse the drop.
    f.UpdateButtons();
    QWidget *rows = f.ListView1->viewport();
    const QPoint onB = f.ListView1->visualRect(f.ListView1Items->index(1, 0)).center();
    platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::No});
    ASSERT_TRUE(dragFrom(rows, onB, [&](testsupport::ScriptedDrag &drag) {
        EXPECT_EQ(f.selectedResultCount(), 3) << "the press left the selection as it was";
        EXPECT_FALSE(drag.drag()->pixmap().isNull()) << "an icon goes with the pointer";
        ASSERT_TRUE(drag.moveTo(f.DeleteButton, f.DeleteButton->rect().center()));
        drag.release();
    }));
    EXPECT_EQ(boxes.texts(), QStringList{"Do you wish to delete 3 selected files ?"});

    // A press on a selected row cannot tell yet whether a drag or a click follows. All 3 rows
    // therefore stay selected until the button is released, and only then does the selection
    // shrink to row 1.
    sendMouse(rows, QEvent::MouseButtonPress, onB, Qt::LeftButton);
    EXPECT_EQ(f.selectedResultCount(), 3);
    sendMouse(rows, QEvent::MouseButtonRelease, onB, Qt::NoButton);
    EXPECT_EQ(f.selectedResultCount(), 1) << "a click selects its row alone";
    EXPECT_TRUE(f.isResultRowSelected(1));
}

TEST_F(DeleteRenameTest, AfterADragOfTheSelectedRowAClickSelectsAsBefore)
{
    TMainForm &f = form();
    addRows({"a", "b"});
    QWidget *rows = f.ListView1->viewport();
    const auto click = [&](int row) {
        const QPoint on = f.ListView1->visualRect(f.ListView1Items->index(row, 0)).center();
        sendMouse(rows, QEvent::MouseButtonPress, on, Qt::LeftButton);
        sendMouse(rows, QEvent::MouseButtonRelease, on, Qt::NoButton);
    };
    // The click makes row 1 the one selected row and switches the buttons on, so the drag that
    // follows starts on a row that was already selected.
    click(1);
    platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::No});
    ASSERT_TRUE(dragFrom(rows, f.ListView1->visualRect(f.ListView1Items->index(1, 0)).center(),
                                      [&](testsupport::ScriptedDrag &drag) {
                                          ASSERT_TRUE(drag.moveTo(f.DeleteButton, f.DeleteButton->rect().center()));
                                          drag.release();
                                      }));
    ASSERT_EQ(boxes.asked().size(), 1);
    // Whatever the press on row 1 left pending must end with its drag. If it lived on, this click
    // could select the wrong row or open an editor.
    click(0);
    EXPECT_EQ(f.selectedResultRows(), QList<int>({0}));
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(DeleteRenameTest, CancelAtOnceDeletesNothingAndStillEmptiesTheCopyList)
{
    TMainForm &f = form();
    addRows({"a", "b", "c"});
    select({0, 1, 2});
    f.CopyList = {path("a")};
    // Cancel is pressed at the first chance the delete gives to events, before any file has gone.
    // The Yes has already been given by then, and it is the Yes that empties the copy list, so the
    // list is empty although nothing was deleted.
    atPump([] { cancelDialog()->Button1->click(); });

    platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
    f.DeleteButtonClick();

    for (const char *name : {"a", "b", "c"})
        EXPECT_TRUE(exists(path(name))) << name;
    EXPECT_EQ(f.ListView1Items->rowCount(), 3);
    EXPECT_EQ(f.selectedResultCount(), 3) << "the rows not visited stay selected";
    EXPECT_TRUE(f.CopyList.isEmpty());
    // Paste has nothing to work on once the copy list is empty, so its button goes off with it.
    EXPECT_FALSE(f.PasteButton->isEnabled());
    EXPECT_EQ(f.statusText(brindle::StatusPanel::FileCount), " Files: 3");
}

// The walk goes from the bottom row up: "c" is deleted, "stuck" gets no answer, and Cancel comes
// while it waits, so "a" is never reached. That is why only the row of "c" is gone at the end.
TEST_F(DeleteRenameTest, CancelWhileADeleteDoesNotAnswerEndsTheDeleteAtOnce)
{
    TMainForm &f = form();
    addRows({"a", "stuck", "c"});
    select({0, 1, 2});
    StuckCalls stuck("/dir/stuck");
    const auto cancel = stuck.whenHeld([] { cancelDialog()->Button1->click(); });

    platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
    f.DeleteButtonClick();
    // The call is still held after DeleteButtonClick has returned, so the command gave up waiting
    // and did not sit out the call.
    EXPECT_EQ(stuck.held(), 1) << "the delete did not wait for the file system";
    EXPECT_EQ(cancelDialog(), nullptr);
    EXPECT_EQ(boxes.texts().size(), 1) << "no failure is reported for the file that did not answer";
    EXPECT_FALSE(exists(path("c")));
    EXPECT_EQ(captions(), QStringList({QString::fromUtf8(path("a")), QString::fromUtf8(path("stuck"))}));
    stuck.release();
    // The files are looked at only after the held call has been let go and has ended. Checked
    // earlier, "stuck" would exist in any case and the test would prove nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stuck.held() == 0; }));
    EXPECT_TRUE(exists(path("a")));
    EXPECT_TRUE(exists(path("stuck"))) << "a call abandoned before it began never runs";
}

TEST_F(DeleteRenameTest, ARenameWaitsForTheFileSystemWithTheWindowUsable)
{
    TMainForm &f = form();
    addRows({"stuck"});
    select({0});
    // Held through a pointer so that the callback can destroy it while the rename waits, which
    // lets the held call go on.
    auto stuck = std::make_unique<StuckCalls>("/dir/stuck");
    bool ranMeanwhile = false;
    const auto answer = stuck->whenHeld([&] {
        ranMeanwhile = true;
        stuck.reset();
    });
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    f.Rename1Click();
    editor()->setText(QString::fromUtf8(path("renamed")));
    QTest::keyClick(editor(), Qt::Key_Return);
    // The rename starts only once events run, so the test waits for the file to appear under its
    // new name. The row may follow a little later, hence the settle() before the captions are
    // compared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return exists(path("renamed")); }));
    settle();
    EXPECT_TRUE(ranMeanwhile) << "events ran while the rename waited";
    EXPECT_EQ(captions(), QStringList({QString::fromUtf8(path("renamed"))}));
    EXPECT_TRUE(boxes.asked().isEmpty());
}

// Going from the bottom up, "d" is deleted first and then "c" fails. Ok goes on to "b" and "a",
// which leaves "c" and "keep"; Abort stops there, so "a" and "b" stay as well. The failed row
// keeps its place in both cases.
TEST_F(DeleteRenameTest, AFileThatCannotBeDeletedIsNamedAndOkGoesOnWhileAbortStops)
{
    struct Case {
        const char *name;
        MessageButton answer;
        QStringList left;
    } cases[] = {
        {"OK", MessageButton::Ok, {"c", "keep"}},
        {"Abort", MessageButton::Abort, {"a", "b", "c", "keep"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm &f = form();
        f.ListView1Items->clear();
        addRows({"a", "b", "c", "keep", "d"});
        select({0, 1, 2, 4});
        // Another program replaced the file of row 2 by a folder since the search.
        ASSERT_EQ(::unlink(path("c").constData()), 0);
        // Removing a folder as if it were a file fails with EISDIR on Linux, even for root, so the
        // failure does not depend on who runs the test. The folder is taken away at the end of the
        // round because the next one needs a plain file of that name.
        ASSERT_EQ(::mkdir(path("c").constData(), 0755), 0);

        // The first answer is for the question, the second for the failure box.
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes, c.answer});
        f.DeleteButtonClick();

        ASSERT_EQ(boxes.asked().size(), 2);
        EXPECT_EQ(boxes.asked()[1].text, "Couldn't delete " + QString::fromUtf8(path("c")));
        EXPECT_EQ(boxes.asked()[1].buttons, MessageButton::Ok | MessageButton::Abort);
        EXPECT_EQ(boxes.asked()[1].detail, QString::fromLocal8Bit(std::strerror(EISDIR))) << "the box says why";
        QStringList expected;
        for (const QString &name : c.left)
            expected << QString::fromUtf8(path(name.toUtf8()));
        EXPECT_EQ(captions(), expected);
        EXPECT_TRUE(exists(path("keep")));
        EXPECT_FALSE(exists(path("d")));
        // The row of "c" is number 0 after Ok and number 2 after Abort, so its position is looked
        // up in the expected list.
        EXPECT_TRUE(f.isResultRowSelected(c.left.indexOf("c"))) << "the failed row stays selected";
        EXPECT_TRUE(f.CopyList.isEmpty());
        ::rmdir(path("c").constData());
    }
}

TEST_F(DeleteRenameTest, OnlyConfirmedRowsStillSelectedAreDeletedWhateverNestedEventsDo)
{
    TMainForm &f = form();
    addRows({"a", "b", "c", "d", "e", "unconfirmed"});
    select({0, 1, 2, 3, 4});
    // Once the walk has deleted the bottom file: the rows are sorted the other way round, the
    // unconfirmed row is selected and a confirmed one is no longer selected.
    bool changed = false;
    // The 2 picks a later turn of the pump than the first one, at which "e" has gone and "d" has
    // not; the two assertions make sure of that moment.
    atPump([&] {
        ASSERT_FALSE(exists(path("e")));
        ASSERT_TRUE(exists(path("d")));
        // Lists the present rows from last to first, so reorder turns the list upside down. A walk
        // that counted on row numbers noted at the start would now reach the wrong files.
        std::vector<int> reversed;
        for (int row = f.ListView1Items->rowCount() - 1; row >= 0; --row)
            reversed.push_back(row);
        f.ListView1Items->reorder(reversed);
        // Row numbers from before the reorder no longer fit, so both rows are found again by path.
        const int unconfirmed = f.ListView1Items->rowOfPath(path("unconfirmed"));
        const int b = f.ListView1Items->rowOfPath(path("b"));
        f.ListView1->selectionModel()->select(f.ListView1Items->index(unconfirmed, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f.ListView1->selectionModel()->select(f.ListView1Items->index(b, 0),
                                              QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        // A failed ASSERT inside the callback leaves only the callback. This flag, set last, shows
        // that it ran to its end.
        changed = true;
    }, 2);

    platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
    f.DeleteButtonClick();

    EXPECT_EQ(boxes.texts(), QStringList{"Do you wish to delete 5 selected files ?"});
    EXPECT_TRUE(changed);
    for (const char *name : {"a", "c", "d", "e"})
        EXPECT_FALSE(exists(path(name))) << name;
    EXPECT_TRUE(exists(path("b")));
    EXPECT_TRUE(exists(path("unconfirmed")));
    // The two files left appear in the reversed order, so the delete did not undo the sorting made
    // while it ran.
    EXPECT_EQ(captions(), QStringList({QString::fromUtf8(path("unconfirmed")), QString::fromUtf8(path("b"))}));
}

TEST_F(DeleteRenameTest, RowsLeftOutOfTheSelectionWhileAFileWaitsAreNotDeletedThoughChosenAhead)
{
    // With the pump as in use, files go in runs and the next run is chosen while one is under
    // way. Events run only while a file waits for the file system (here: does not answer for a
    // while); the user takes the top rows out of the selection then. Wherever the waiting file
    // falls in its run, the files of those rows stay.
    services().pumpPolicy = brindle::PumpPolicy::WhenDue;
    constexpr int Rows = 600;
    // All the waiting rows lie below row 9. As the walk goes upwards, rows 0 to 9 are still ahead
    // of it when they are taken out of the selection, though they may already have been chosen for
    // the next run.
    for (const int stuckRow : {88, 87, 89, 200, 344, 343}) {
        SCOPED_TRACE(stuckRow);
        TMainForm &f = form();
        f.ListView1Items->clear();
        QList<QByteArray> names;
        for (int row = 0; row < Rows; ++row)
            names.append((row == stuckRow ? "stuck-" : "f-") + QByteArray::number(row));
        addRows(names);
        f.ListView1->selectAll();
        // Matches by the start of the name, so one prefix serves whichever row waits in this
        // round.
        StuckCalls stuck("/dir/stuck-");
        const auto deselect = stuck.whenHeld([&] {
            f.ListView1->selectionModel()->select(
                QItemSelection(f.ListView1Items->index(0, 0), f.ListView1Items->index(9, 0)),
                QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            // Once the rows are out of the selection the waiting call may go on. Its own file is
            // deleted like the others, which is why exactly the first ten remain.
            stuck.release();
        });

        platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
        f.DeleteButtonClick();

        EXPECT_EQ(boxes.asked().size(), 1);
        QStringList left;
        for (int row = 0; row < 10; ++row)
            left << QString::fromUtf8(path(names[row]));
        EXPECT_EQ(captions(), left);
        for (int row = 0; row < Rows; ++row)
            ASSERT_EQ(exists(path(names[row])), row < 10) << names[row].constData();
        // The ten files that stayed are removed here so that the next round starts with none of
        // them.
        for (int row = 0; row < 10; ++row)
            ::unlink(path(names[row]).constData());
    }
}

TEST_F(DeleteRenameTest, ASecondDeleteDoesNotStartWhileOneRuns)
{
    TMainForm &f = form();
    addRows({"a", "b"});
    select({0, 1});
    int questions = 0;
    // Starts a second delete from inside the first. It has a script of its own, so a question it
    // asked would be counted there and answered Yes; none may be asked, and the first delete must
    // still finish both rows.
    atPump([&] {
        platform::ScriptedMessageBoxes nested(messageBoxes(), {MessageButton::Yes});
        f.DeleteButtonClick();
        questions = int(nested.asked().size());
    });
    platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
    f.DeleteButtonClick();
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(f.ListView1Items->rowCount(), 0);
}

TEST_F(DeleteRenameTest, DeleteOfALinkRowRemovesTheLinkAndKeepsItsTarget)
{
    TMainForm &f = form();
    addRows({"target"});
    // The link is made by hand and its row added directly, because addRows makes plain files whose
    // content is their own name. That content is also how the last check knows the target was left
    // alone.
    ASSERT_EQ(::symlink("target", path("link").constData()), 0);
    f.ListView1Items->append(path("link"), {1.0, 2.0, 3.0});
    f.ListView1Items->flush();
    select({1});
    platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
    f.DeleteButtonClick();
    EXPECT_FALSE(exists(path("link")));
    EXPECT_EQ(contentOf(path("target")), "target");
}

TEST_F(DeleteRenameTest, TheDeleteKeyInTheEditorEditsTheTextAndDeletesNoFile)
{
    TMainForm &f = form();
    addRows({"a"});
    select({0});
    f.Rename1Click();
    QLineEdit *line = editor();
    ASSERT_NE(line, nullptr);
    // Moving the cursor also drops any selected text, so Delete removes just one character, the
    // path's leading slash; hence mid(1) below. Had the list taken the key instead, a question
    // would have been recorded.
    line->setCursorPosition(0);
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    QTest::keyClick(line, Qt::Key_Delete);
    EXPECT_EQ(line->text(), QString::fromUtf8(path("a")).mid(1));
    EXPECT_TRUE(boxes.asked().isEmpty());
    QTest::keyClick(line, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(exists(path("a")));
    EXPECT_TRUE(boxes.asked().isEmpty());
}

TEST_F(DeleteRenameTest, RenameByEditingTheCaption)
{
    // In the failing cases renamedTo is the old place, since neither the file nor its row may
    // change. Unchanged text is no failure, although a file of that name exists: it is the row's
    // own file.
    struct Case {
        const char *name;
        QByteArray typed;     // the text typed, below the drive; empty for an empty text
        Qt::Key key;          // how the edit ends
        QByteArray renamedTo; // where the file is then, below the drive
        bool failure;
    } cases[] = {
        {"Enter renames", "dir/renamed", Qt::Key_Return, "dir/renamed", false},
        {"into another folder", "other/a", Qt::Key_Return, "other/a", false},
        {"Escape abandons", "dir/renamed", Qt::Key_Escape, "dir/a", false},
        {"losing the focus confirms", "dir/renamed", Qt::Key_Tab, "dir/renamed", false},
        {"unchanged text", "dir/a", Qt::Key_Return, "dir/a", false},
        {"onto an existing file", "dir/b", Qt::Key_Return, "dir/a", true},
        {"onto an existing folder", "other", Qt::Key_Return, "dir/a", true},
        {"empty text", "", Qt::Key_Return, "dir/a", true},
        {"into a missing folder", "none/a", Qt::Key_Return, "dir/a", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm &f = form();
        f.ListView1Items->clear();
        f.ListView1->clearSelection();
        // The folder is both a place to move to and an existing name that must not be replaced.
        // Files that earlier cases moved to other/a or dir/renamed are removed after this, as they
        // would make a later rename to the same name fail.
        mkdir("other");
        ::unlink((root() + "/other/a").constData());
        ::unlink(path("renamed").constData());
        addRows({"b", "a"});
        select({1});
        f.CopyList = {path("a")};

        platform::ScriptedMessageBoxes boxes(messageBoxes());
        f.Rename1Click();
        EXPECT_EQ(f.OldName, path("a"));
        QLineEdit *line = editor();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), QString::fromUtf8(path("a"))) << "the editor holds the whole path";
        // An empty entry means that the editor is really cleared; with the prefix added it would
        // name the drive's root folder.
        line->setText(c.typed.isEmpty() ? QString() : QString::fromUtf8(root() + '/' + c.typed));
        // Key_Tab only marks the case in which the focus moves elsewhere. A real Tab key would
        // open the next row's editor, which a later test covers.
        if (c.key == Qt::Key_Tab)
            f.TreeView1->setFocus();
        else
            QTest::keyClick(line, c.key);
        settle();

        const QByteArray now = root() + '/' + c.renamedTo;
        EXPECT_EQ(contentOf(now), "a");
        EXPECT_EQ(contentOf(path("b")), "b");
        EXPECT_EQ(captions(), QStringList({QString::fromUtf8(path("b")), QString::fromUtf8(now)}));
        EXPECT_EQ(boxes.texts(), c.failure ? QStringList{"Could't rename " + QString::fromUtf8(path("a"))}
                                           : QStringList());
        EXPECT_EQ(f.CopyList, QList<QByteArray>{path("a")}) << "a rename leaves the copy list alone";
        EXPECT_EQ(editor(), nullptr);
    }
}

TEST_F(DeleteRenameTest, KeysTypedAheadRenameTheFileWhoseEditWasConfirmed)
{
    // The rename runs once the editor has closed. Keys typed ahead may open the next row's
    // editor before it does: Tab at once, or Enter, Down and F2 queued while the program is
    // busy. The confirmed edit still renames its own row's file.
    const QByteArray renamed = root() + "/dir/NEWNAME.txt";
    const struct {
        const char *name;
        std::function<void(TMainForm &, QLineEdit *)> confirm;
    } cases[] = {
        {"Tab", [](TMainForm &, QLineEdit *line) { QTest::keyClick(line, Qt::Key_Tab); }},
        {"Enter, Down and F2 queued", [](TMainForm &f, QLineEdit *line) {
             const auto post = [](QWidget *to, Qt::Key key) {
                 // The event queue takes over a posted event and deletes it after delivery, so it
                 // has to be made with new. Nothing is handled until settle(), by which time all
                 // three keys are waiting in order.
                 QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
                 QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
             };
             post(line, Qt::Key_Return);
             post(f.ListView1, Qt::Key_Down);
             post(f.ListView1, Qt::Key_F2);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm &f = form();
        // The first case leaves NEWNAME.txt on the disk; it is removed after this so that the
        // second can rename to the same name.
        f.ListView1Items->clear();
        ::unlink(renamed.constData());
        addRows({"a", "b"});
        select({0});
        f.Rename1Click();
        QLineEdit *line = editor();
        ASSERT_NE(line, nullptr);
        line->setText(QString::fromUtf8(renamed));
        platform::ScriptedMessageBoxes boxes(messageBoxes());
        c.confirm(f, line);
        settle();

        // The content tells which file was moved. Had the edit been applied to the row that is
        // current by then, the new name would hold "b".
        EXPECT_EQ(contentOf(renamed), "a");
        EXPECT_EQ(contentOf(path("b")), "b");
        EXPECT_FALSE(exists(path("a")));
        EXPECT_EQ(captions(), QStringList({QString::fromUtf8(renamed), QString::fromUtf8(path("b"))}));
        EXPECT_TRUE(boxes.asked().isEmpty());
        ASSERT_NE(editor(), nullptr) << "the next row's editor is open";
        EXPECT_EQ(f.ListView1->currentIndex().row(), 1);
        if (c.name == std::string("Tab")) {
            EXPECT_FALSE(editor()->hasSelectedText()) << "keys typed on do not replace its whole path";
        }
        // The second editor still shows b's own path. Escape closes it, and the file must come
        // through unchanged.
        QTest::keyClick(editor(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(contentOf(path("b")), "b");
    }
}

TEST_F(DeleteRenameTest, ABareNameRenamesInTheFilesOwnFolder)
{
    // The program's current folder is another one; a relative name never lands there.
    TMainForm &f = form();
    addRows({"a"});
    select({0});
    const QByteArray elsewhere = root() + "/elsewhere";
    mkdir("elsewhere");
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(elsewhere.constData()), 0);
    // The current folder belongs to the whole process, so it is put back even when an ASSERT
    // leaves the test early; otherwise later tests would run in a folder that is about to be
    // removed.
    const auto back = qScopeGuard([&] { (void)::chdir(before); });

    platform::ScriptedMessageBoxes boxes(messageBoxes());
    f.Rename1Click();
    QLineEdit *line = editor();
    ASSERT_NE(line, nullptr);
    // Joined to the folder of the row's file, so dir/a becomes dir/b.txt.
    line->setText("b.txt");
    QTest::keyClick(line, Qt::Key_Return);
    settle();

    EXPECT_TRUE(boxes.asked().isEmpty());
    EXPECT_EQ(contentOf(path("b.txt")), "a");
    EXPECT_FALSE(exists(elsewhere + "/b.txt"));
    EXPECT_EQ(captions(), QStringList{QString::fromUtf8(path("b.txt"))});
}

TEST_F(DeleteRenameTest, ANameThatIsNotUtf8IsRenamedAsItself)
{
    TMainForm &f = form();
    mkdir("dir");
    // A lone byte e9 followed by a plain character is not valid UTF-8, so the path cannot be
    // turned into text and back by a simple conversion.
    const QByteArray odd = root() + "/caf\xe9/r\xe9sum\xe9";
    ASSERT_EQ(::mkdir((root() + "/caf\xe9").constData(), 0755), 0);
    const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    f.ListView1Items->append(odd, {1.0, 2.0, 3.0});
    f.ListView1Items->flush();
    select({0});

    platform::ScriptedMessageBoxes boxes(messageBoxes());
    f.RenameButtonDragDrop(f.RenameButton, f.ListView1, {});
    QLineEdit *line = editor();
    ASSERT_NE(line, nullptr);
    const QString shown = line->text();
    // Only the last part is typed anew; the folder stays just as the editor showed it. The rename
    // must still find the folder by its real bytes, or it would look for one that does not exist.
    line->setText(shown.left(shown.lastIndexOf('/') + 1) + "cv");
    QTest::keyClick(line, Qt::Key_Return);
    settle();

    EXPECT_TRUE(boxes.asked().isEmpty());
    EXPECT_FALSE(exists(odd));
    EXPECT_TRUE(exists(root() + "/caf\xe9/cv"));
    EXPECT_EQ(f.ListView1Items->rowAt(0).path, root() + "/caf\xe9/cv");
    // The temporary drive's own removal cannot spell this folder's name.
    ::unlink((root() + "/caf\xe9/cv").constData());
    ::rmdir((root() + "/caf\xe9").constData());
}

TEST_F(DeleteRenameTest, NamesThatCouldMisleadShowEscapedAndKeepTheirBytes)
{
    // A right-to-left override would show "exe.txt"; a newline would split the row and the
    // question. Both show as escapes, and the operations use the exact bytes.
    const QByteArray overridden = "\xe2\x80\xaetxt.exe", split = "two\nlines";
    TMainForm &f = form();
    mkdir("other");
    addRows({overridden, split});
    const QString folder = QString::fromUtf8(root() + "/dir/");
    // The doubled backslashes stand for one each, so the caption really shows a backslash, u202E
    // and then txt.exe, in place of the three bytes e2 80 ae.
    EXPECT_EQ(captions(), QStringList({folder + "\\u202Etxt.exe", folder + "two\\nlines"}));

    select({1});
    {
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
        f.DeleteButtonClick();
        EXPECT_EQ(boxes.texts(), QStringList{"Do you wish to delete " + folder + "two\\nlines ?"});
    }
    EXPECT_FALSE(exists(path(split)));

    // Moving the file by editing only its folder keeps the name's bytes, escape and all.
    f.ListView1->clearSelection();
    select({0});
    f.Rename1Click();
    QLineEdit *line = editor();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), folder + "\\u202Etxt.exe");
    // The escape is typed as visible characters, and it has to turn back into the same three
    // bytes. A file whose name held a real backslash would mean that the caption had been taken
    // literally.
    line->setText(QString::fromUtf8(root() + "/other/") + "\\u202Etxt.exe");
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    QTest::keyClick(line, Qt::Key_Return);
    settle();
    EXPECT_TRUE(boxes.asked().isEmpty());
    EXPECT_EQ(contentOf(root() + "/other/" + overridden), overridden);
    EXPECT_EQ(f.ListView1Items->rowAt(0).path, root() + "/other/" + overridden);
}

TEST_F(DeleteRenameTest, ASlowSecondClickOnTheOneSelectedRowOpensTheEditor)
{
    TMainForm &f = form();
    addRows({"a", "b", "c"});
    const auto click = [&](int row) {
        QTest::mouseClick(f.ListView1->viewport(), Qt::LeftButton, {},
                          f.ListView1->visualRect(f.ListView1Items->index(row, 0)).center());
    };
    // The view opens the editor a double-click interval after the click. Waiting three of them
    // shows that none opens; a busy machine may take longer to open one, so that wait is longer.
    const auto waitForEditor = [&](int intervals) {
        QElapsedTimer waited;
        waited.start();
        // Looks every 20 ms and stops as soon as an editor is open, so the long limit costs time
        // only when none opens.
        while (!editor() && waited.elapsed() < QApplication::doubleClickInterval() * intervals)
            QTest::qWait(20);
        return editor() != nullptr;
    };

    select({0, 1, 2});
    click(1);
    EXPECT_FALSE(waitForEditor(3)) << "with several rows selected a click selects only its row";
    EXPECT_EQ(f.selectedResultCount(), 1);

    // Keeps the next click from being taken together with the last one as a double-click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // Row 1 is now the only selected row, which is the condition for opening its editor; the first
    // click met three selected rows and only narrowed the selection.
    click(1);
    ASSERT_TRUE(waitForEditor(25));
    EXPECT_EQ(f.OldName, path("b"));
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    QTest::keyClick(editor(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(boxes.asked().isEmpty());
    EXPECT_TRUE(exists(path("b")));
}
