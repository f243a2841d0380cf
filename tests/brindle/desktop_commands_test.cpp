// Found files handed to the desktop: Open, Open Containing Folder, Copy Path, the drag out of the
// window, Move to Trash, and the menu entries and keys of these commands.
#include "brindle/forms/cancel_dlg.h"
#include "brindle/logic/result_model.h"
#include "brindle/forms/main_form.h"
#include "platform/widgets/report_view.h"
#include "result_list_fixture.h"
#include "platform/widgets/message_box.h"
#include "support/scripted_drag.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <utility>

using platform::MessageButton;
using platform::MessageKind;

namespace {

// Decodes path bytes as UTF-8 so that they can be compared with dialog and clipboard text. It
// suits only names that are valid UTF-8: a lone \xe9 would turn into a replacement character,
// which is why the drag test decodes "caf" and writes the last byte out by hand.
QString text(const QByteArray &path)
{
    return QString::fromUtf8(path);
}

} // namespace

// Replaces the launcher service with lambdas that write to m_opened and m_shown, while two flags
// choose the outcome a test needs. The lambdas capture this and read the flags at the time of the
// call, so a test may change a flag between two commands.
class DesktopCommandsTest : public ResultListFixture {
protected:
    DesktopCommandsTest()
    {
        // The launcher records what would have started; no program starts.
        services().launcher = {
            .openUrl = [this](const QUrl &url) {
                // toEncoded() keeps the URL as percent-encoded bytes, so a name that is not UTF-8
                // can be compared without a lossy trip through QString.
                m_opened.append(url.toEncoded());
                return m_openSucceeds;
            },
            .openFolder = [this](const QUrl &url) {
                m_opened.append(url.toEncoded());
                return m_openSucceeds;
            },
            .showItems = [this](const QStringList &uris, std::function<void()> noAnswer) {
                // Appends one list per request, not one entry per file, so a test can tell a
                // single request for three files from three requests. When no file manager is to
                // answer, noAnswer runs before this call returns.
                m_shown.append(uris);
                if (!m_fileManagerAnswers)
                    noAnswer();
            },
        };
    }

    // Builds the expected URL from the raw bytes rather than through QUrl, so the byte \xe9
    // becomes %E9. The slash is excluded from the encoding to keep the path's separators.
    QByteArray url(const QByteArray &name) const { return "file://" + path(name).toPercentEncoding("/"); }

    // The point is in viewport coordinates, so mouse events that use it must be sent to
    // ListView1->viewport() and not to the view. It lies in the row's cell of column 0.
    QPoint rowCentre(int row)
    {
        return form().ListView1->visualRect(form().ListView1Items->index(row, 0)).center();
    }

    // Filled by openUrl and openFolder alike, so a test tells files from folders by the URLs
    // themselves. It grows across commands, and tests that run several clear it in between.
    QList<QByteArray> m_opened;
    QList<QStringList> m_shown;
    bool m_openSucceeds = true;
    bool m_fileManagerAnswers = true;
};

TEST_F(DesktopCommandsTest, OpenHandsEachSelectedFileToTheDesktopFromTheTop)
{
    TMainForm &f = form();
    addRows({"a.txt", "caf\xe9.txt", "c d.txt"});
    // The rows are given in reverse, yet row 1 is expected before row 2: the order of opening
    // follows the list and not the order of selection.
    select({2, 1});
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    f.Open1Click();
    EXPECT_TRUE(boxes.asked().isEmpty());
    // A name that is not UTF-8 keeps its byte in the URL.
    EXPECT_EQ(m_opened, QList<QByteArray>({url("caf\xe9.txt"), url("c d.txt")}));
    // The comparison above relies on url(); these two lines check the encoding against literal
    // text as well, so a mistake in that helper would show.
    EXPECT_TRUE(m_opened[0].endsWith("/dir/caf%E9.txt"));
    EXPECT_TRUE(m_opened[1].endsWith("/dir/c%20d.txt"));
}

TEST_F(DesktopCommandsTest, OpenAsksFirstAboveTenFiles)
{
    TMainForm &f = form();
    QList<QByteArray> names;
    for (int i = 0; i < 11; ++i)
        names << "f" + QByteArray::number(i);
    addRows(names);
    // Calls to select() add up: after the loop rows 0 to 9 are selected together, which is the
    // largest number that opens without a question.
    for (int i = 0; i < 10; ++i)
        select({i});
    {
        platform::ScriptedMessageBoxes boxes(messageBoxes());
        f.Open1Click();
        EXPECT_TRUE(boxes.asked().isEmpty()) << "ten open without a question";
        EXPECT_EQ(m_opened.size(), 10);
    }
    // One more row brings the selection to 11, the smallest number that asks.
    select({10});
    // No comes first, so the second pass also shows that refusing left the selection alone: the
    // question again counts 11 files.
    for (const MessageButton answer : {MessageButton::No, MessageButton::Yes}) {
        m_opened.clear();
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {answer});
        f.Open1Click();
        ASSERT_EQ(boxes.asked().size(), 1);
        EXPECT_EQ(boxes.asked()[0].kind, MessageKind::Confirmation);
        EXPECT_EQ(boxes.asked()[0].text, "Do you wish to open 11 selected files ?");
        EXPECT_EQ(boxes.asked()[0].buttons, MessageButton::Yes | MessageButton::No);
        // The answer covers the whole batch: No opens none of the 11 files, not the first ten.
        EXPECT_EQ(m_opened.size(), answer == MessageButton::Yes ? 11 : 0);
    }
}

TEST_F(DesktopCommandsTest, AVanishedFileIsNamedAndNothingChanges)
{
    TMainForm &f = form();
    addRows({"a", "gone", "c"});
    ::unlink(path("gone").constData());
    // The file was deleted after its row was added, so the list still holds a row whose file is
    // missing, placed between two that exist.
    select({0, 1, 2});
    {
        // OK skips the missing file and goes on, so "c" after it still opens. The block ends this
        // script before the next one is set up on the same message boxes.
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Ok});
        f.Open1Click();
        EXPECT_EQ(boxes.texts(), QStringList({"Couldn't open " + text(path("gone")) + ", the file no longer exists"}));
        EXPECT_EQ(boxes.asked()[0].kind, MessageKind::Information);
        EXPECT_EQ(boxes.asked()[0].buttons, MessageButton::Ok | MessageButton::Abort);
        EXPECT_EQ(m_opened, QList<QByteArray>({url("a"), url("c")}));
    }
    {
        m_opened.clear();
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Abort});
        f.Open1Click();
        // Files are tried from the top: "a" has already opened when the missing row 1 raises the
        // box, and Abort then stops the run before "c".
        EXPECT_EQ(m_opened, QList<QByteArray>({url("a")})) << "Abort opens no more";
    }
    EXPECT_EQ(f.ListView1Items->rowCount(), 3);
    EXPECT_EQ(f.selectedResultCount(), 3);

    m_opened.clear();
    // Now the file exists but the launcher reports failure, so the message must come without the
    // words about a file that no longer exists.
    m_openSucceeds = false;
    // select() adds to what is selected, so the three rows must be cleared first to leave "a"
    // alone.
    f.ListView1->clearSelection();
    select({0});
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    f.Open1Click();
    EXPECT_EQ(boxes.texts(), QStringList({"Couldn't open " + text(path("a"))})) << "no application took it";
}

TEST_F(DesktopCommandsTest, EnterAndADoubleClickOpenButADoubleClickNeverEdits)
{
    TMainForm &f = form();
    addRows({"a", "b", "c"});
    select({1});
    f.ListView1->setFocus();
    QTest::keyClick(f.ListView1, Qt::Key_Return);
    EXPECT_EQ(m_opened, QList<QByteArray>({url("b")}));

    // Enter in the caption's editor confirms the edit and opens nothing.
    m_opened.clear();
    f.Rename1Click();
    // The lines below dereference the editor, so the test has to stop here if renaming did not
    // open one.
    ASSERT_NE(editor(), nullptr);
    editor()->setText(text(path("b2")));
    QTest::keyClick(editor(), Qt::Key_Return);
    // Lets queued events run, so that an opening which the Enter key had merely posted would be
    // recorded before the check.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(exists(path("b2")));

    // A double click is a click and a second press soon after it.
    const auto doubleClick = [&](int row) {
        QTest::mouseClick(f.ListView1->viewport(), Qt::LeftButton, {}, rowCentre(row));
        QTest::mouseDClick(f.ListView1->viewport(), Qt::LeftButton, {}, rowCentre(row));
    };
    // On the one selected row, where a slow second click would edit the caption; and on another
    // row, which it selects and opens alone.
    for (const int row : {1, 2}) {
        m_opened.clear();
        doubleClick(row);
        // Row 1 carries the name "b2" since the rename above. For row 2 the single URL shows that
        // the double click replaced the earlier selection instead of adding to it.
        EXPECT_EQ(m_opened, QList<QByteArray>({url(row == 1 ? "b2" : "c")})) << row;
        // An edit begun by a slow second click starts from a timer, so its absence means something
        // only after waiting well past the double-click interval.
        QTest::qWait(QApplication::doubleClickInterval() * 3);
        EXPECT_EQ(editor(), nullptr) << row;
    }
}

TEST_F(DesktopCommandsTest, OpenContainingFolderAsksTheFileManagerAndFallsBackToTheFolders)
{
    TMainForm &f = form();
    mkdir("other");
    touch("other/x");
    addRows({"a", "caf\xe9"});
    // This file lies outside the folder that addRows() uses, so its row is appended with a full
    // path. The selection then spans two folders, which the fallback below depends on.
    f.ListView1Items->append(root() + "/other/x", {1.0, 2.0, 3.0});
    f.ListView1Items->flush();
    select({0, 1, 2});
    const QString a = QString::fromLatin1(url("a")), cafe = QString::fromLatin1(url("caf\xe9"));
    const QString x = QString::fromLatin1("file://" + (root() + "/other/x").toPercentEncoding("/"));

    platform::ScriptedMessageBoxes boxes(messageBoxes());
    f.OpenContainingFolder1Click();
    // One request carries the three files in list order, even though they lie in different
    // folders.
    EXPECT_EQ(m_shown, QList<QStringList>({{a, cafe, x}}));
    EXPECT_TRUE(m_opened.isEmpty()) << "the file manager answered";

    // With no file manager, each folder opens once.
    m_fileManagerAnswers = false;
    // The same selection again, now with noAnswer called. "a" and "caf\xe9" share a folder, so
    // three files lead to two openings, in the order in which the folders first occur.
    f.OpenContainingFolder1Click();
    const QByteArray folder = "file://" + (root() + "/dir").toPercentEncoding("/");
    const QByteArray other = "file://" + (root() + "/other").toPercentEncoding("/");
    EXPECT_EQ(m_opened, QList<QByteArray>({folder, other}));
    EXPECT_TRUE(boxes.asked().isEmpty());
}

TEST_F(DesktopCommandsTest, CopyPathPutsThePathsOnTheClipboardWhileCtrlCFillsTheCopyList)
{
    TMainForm &f = form();
    addRows({"a", "b, \"c\"", "d", "two\nlines"});
    // Row 2 stays unselected, so the absence of "d" from both results shows that copying goes by
    // the selection.
    select({0, 1, 3});
    // Emptied before each key so that text left from an earlier step cannot satisfy a check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&f, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // A name with a newline comes in a shell's quoting, so it stays one line and names that file.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              text(path("a")) + '\n' + text(path("b, \"c\"")) + "\n$'" + text(path("two")) + "\\x0Alines'");
    // The two commands keep separate stores: Ctrl+Shift+C writes the system clipboard and leaves
    // CopyList alone, and Ctrl+C below does the reverse.
    EXPECT_TRUE(f.CopyList.isEmpty());

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&f, Qt::Key_C, Qt::ControlModifier);
    // CopyList holds the raw path bytes, so here the newline stays as it is and no quoting is
    // applied.
    EXPECT_EQ(f.CopyList, QList<QByteArray>({path("a"), path("b, \"c\""), path("two\nlines")}));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    // The key follows its menu entry: nothing on the Search Spec page.
    f.PageControl1->setCurrentIndex(brindle::SearchSpecPage);
    // The rows were not deselected and the clipboard is still empty from above, so the page alone
    // accounts for the key doing nothing.
    QTest::keyClick(&f, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(DesktopCommandsTest, ADragOutOfTheWindowCarriesFileUrlsAndPaths)
{
    TMainForm &f = form();
    addRows({"a b", "caf\xe9"});
    select({0, 1});
    // The model's data of the rows, whose every column the view hands, in any order.
    QModelIndexList indexes = f.ListView1->selectionModel()->selectedIndexes();
    std::reverse(indexes.begin(), indexes.end());
    // mimeData() hands ownership of the new object to its caller, hence the unique_ptr.
    const std::unique_ptr<QMimeData> data(f.ListView1->model()->mimeData(indexes));
    // The text/uri-list format ends each line with CR LF, the last one included, whereas the plain
    // text below has a bare newline between names and none at the end.
    EXPECT_EQ(data->data("text/uri-list"), url("a b") + "\r\n" + url("caf\xe9") + "\r\n");
    EXPECT_TRUE(data->data("text/uri-list").contains("/dir/a%20b\r\n"));
    EXPECT_TRUE(data->data("text/uri-list").contains("/dir/caf%E9\r\n"));
    // The plain text names exactly the files: a name that is not UTF-8 in a shell's quoting.
    EXPECT_EQ(data->text(), text(path("a b")) + "\n$'" + text(path("caf")) + "\\xE9'");

    // A press on a row and a move past the drag distance begin the drag, which carries the same
    // data out of the window; another program's drop changes nothing here.
    ASSERT_TRUE(dragFrom(f.ListView1->viewport(), rowCentre(0), [&](testsupport::ScriptedDrag &drag) {
        EXPECT_EQ(drag.drag()->source(), f.ListView1);
        const QMimeData *dragged = drag.drag()->mimeData();
        // Ties the drag begun with the mouse to the data checked above, so the encoding and
        // quoting results hold for the real gesture too.
        EXPECT_EQ(dragged->data("text/uri-list"), data->data("text/uri-list"));
        EXPECT_EQ(dragged->text(), data->text());
        drag.leaveWindow();
        // The outside target accepts a copy, and the row and selection counts after the drag must
        // be as they were before it.
        EXPECT_EQ(drag.release(Qt::CopyAction), Qt::CopyAction);
    }));
    EXPECT_EQ(f.ListView1Items->rowCount(), 2);
    EXPECT_EQ(f.selectedResultCount(), 2);
}

TEST_F(DesktopCommandsTest, RowsDraggedOutAndBackInDropAsInsideTheWindow)
{
    TMainForm &f = form();
    addRows({"a"});
    select({0});
    f.UpdateButtons(); // as the click that made the selection would
    // No keeps the file. The test is about the question appearing, which proves that the drop
    // reached the delete command.
    platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::No});
    ASSERT_TRUE(dragFrom(f.ListView1->viewport(), rowCentre(0), [&](testsupport::ScriptedDrag &drag) {
        // Leaving the window must not end or alter the drag: after coming back, the Delete button
        // has to accept the rows as if they had never left.
        drag.leaveWindow();
        ASSERT_TRUE(drag.moveTo(f.DeleteButton, f.DeleteButton->rect().center()));
        drag.release();
    }));
    EXPECT_EQ(boxes.texts(), QStringList{"Do you wish to delete " + QString::fromUtf8(path("a")) + " ?"});
}

// Points XDG_DATA_HOME at a temporary folder, because the freedesktop.org trash of the home file
// system is $XDG_DATA_HOME/Trash. Files trashed by these tests thus stay out of the user's own
// trash.
class TrashTest : public DesktopCommandsTest {
protected:
    // The old value is read in the initialiser list, before the body overwrites the variable.
    TrashTest() : m_previousDataHome(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
    }
    // The destructor body runs before the members are destroyed, so the variable no longer names
    // the temporary folder when that folder is removed.
    ~TrashTest() override { qputenv("XDG_DATA_HOME", m_previousDataHome); }

    // Gives the place of a trashed file's contents; its record lies beside it under Trash/info,
    // with .trashinfo added to the name. The result is bytes, so it can also name files that are
    // not UTF-8.
    QByteArray trashed(const QByteArray &name) const
    {
        return m_dataHome.path().toLocal8Bit() + "/Trash/files/" + name;
    }

    QTemporaryDir m_dataHome;
    QByteArray m_previousDataHome;
};

TEST_F(TrashTest, MoveToTrashAsksOnceAndMovesTheSelectedFilesToTheTrash)
{
    TMainForm &f = form();
    addRows({"a", "b", "c"});
    select({0, 2});
    // The copied file is one that is not trashed, and CopyList is still expected to be empty at
    // the end: the command drops the whole list, not just the paths that went away.
    f.CopyList = {path("b")};
    QString dialogCaption;
    // The progress dialog exists only while the command runs, so its title has to be read from
    // inside. The zero timer fires when events are next processed, which must happen during
    // MoveToTrash1Click(); otherwise the caption stays empty and the check below fails.
    QTimer::singleShot(0, qApp, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<TCancelDlg *>(widget))
                dialogCaption = dialog->windowTitle();
        }
    });
    platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
    f.MoveToTrash1Click();
    ASSERT_EQ(boxes.asked().size(), 1);
    EXPECT_EQ(boxes.asked()[0].kind, MessageKind::Warning);
    EXPECT_EQ(boxes.asked()[0].text, "Do you wish to move 2 selected files to the trash ?");
    EXPECT_EQ(boxes.asked()[0].buttons, MessageButton::Yes | MessageButton::No);
    EXPECT_EQ(dialogCaption, "Moving 2 selected files to the trash");
    for (const char *name : {"a", "c"}) {
        EXPECT_FALSE(exists(path(name))) << name;
        EXPECT_TRUE(exists(trashed(name))) << name;
    }
    QFile info(m_dataHome.path() + "/Trash/info/a.trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // The Path entry records where the file came from, which a desktop needs to restore it.
    EXPECT_TRUE(info.readAll().contains("Path=" + path("a"))) << "the desktop can put it back";
    EXPECT_TRUE(exists(path("b")));
    EXPECT_EQ(f.ListView1Items->rowCount(), 1);
    // "b" was row 1 and moves up to row 0 once the rows around it are removed.
    EXPECT_EQ(f.ListView1Items->rowAt(0).path, path("b"));
    EXPECT_EQ(f.statusText(brindle::StatusPanel::FileCount), " Files: 1");
    EXPECT_TRUE(f.CopyList.isEmpty());
}

TEST_F(TrashTest, NoTrashesNothingAndAFileThatCannotGoIsNamed)
{
    TMainForm &f = form();
    addRows({"a", "caf\xe9", "gone"});
    // A folder in a found file's place stays where it is.
    ::unlink(path("gone").constData());
    // The row "gone" now names a folder instead of the file that was found, which makes the move
    // fail for that row while the path still exists.
    mkdir("dir/gone");
    select({0});
    {
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::No});
        f.MoveToTrash1Click();
        // A single file is named by its path in the question; several are given as a count, as in
        // the second half of this test.
        EXPECT_EQ(boxes.texts(), QStringList({"Do you wish to move " + text(path("a")) + " to the trash ?"}));
        EXPECT_TRUE(exists(path("a")));
        EXPECT_EQ(f.ListView1Items->rowCount(), 3);
    }
    // Bottom row first; OK goes on. A name that is not UTF-8 goes as its bytes.
    select({1, 2});
    // Yes answers the question and OK the failure. Row 2 fails first, since the work runs from the
    // bottom, and rows 1 and 0 must still be moved after it.
    platform::ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes, MessageButton::Ok});
    f.MoveToTrash1Click();
    EXPECT_EQ(boxes.texts(), QStringList({"Do you wish to move 3 selected files to the trash ?",
                                          "Couldn't move " + text(path("gone")) + " to the trash"}));
    EXPECT_FALSE(exists(path("caf\xe9")));
    EXPECT_TRUE(exists(trashed("caf\xe9")));
    EXPECT_TRUE(exists(path("gone")));
    EXPECT_TRUE(exists(trashed("a")));
    // Only the row that could not be moved remains, so the list still matches what is on disk.
    EXPECT_EQ(f.ListView1Items->rowCount(), 1);
    // The temporary folder's removal cannot spell the name.
    ::unlink(trashed("caf\xe9").constData());
    ::unlink((m_dataHome.path().toLocal8Bit() + "/Trash/info/caf\xe9.trashinfo").constData());
}

TEST_F(DesktopCommandsTest, TheEntriesFollowTheExistingOnesWithTheirCaptionsKeysAndRules)
{
    TMainForm &f = form();
    // "&Close" stays last, below its separator.
    EXPECT_EQ(f.File1->actions(), QList<QAction *>({f.Delete1, f.Rename1, f.N1, f.DateFilter1, f.Refresh1, f.N6,
                                                    f.Open1, f.OpenContainingFolder1, f.MoveToTrash1, f.N7,
                                                    f.ExportResults1, f.N10, f.MoreCriteria1, f.WhyNotFound1,
                                                    f.N12, f.OpenSearch1, f.SaveSearch1,
                                                    f.RecentSearches1->menuAction(), f.N2, f.Exit1}));
    EXPECT_EQ(f.Edit1->actions(), QList<QAction *>({f.Copy1, f.Paste1, f.N4, f.SelectAll1, f.N8, f.CopyPath1,
                                                    f.N11, f.Undo1, f.FilterRows1}));
    EXPECT_EQ(f.PopupMenu1->actions(), QList<QAction *>({f.Copy2, f.Delete2, f.Rename2, f.N5, f.SelectAll2, f.N9,
                                                         f.Open2, f.OpenContainingFolder2, f.CopyPath2,
                                                         f.MoveToTrash2}));
    EXPECT_EQ(f.Open1->text(), "&Open");
    EXPECT_EQ(f.OpenContainingFolder1->text(), "Open Containing Fo&lder");
    EXPECT_EQ(f.MoveToTrash1->text(), "Move to &Trash");
    EXPECT_EQ(f.ExportResults1->text(), "&Export Results\u2026");
    EXPECT_EQ(f.CopyPath1->text(), "Copy Pat&h");
    EXPECT_EQ(f.CopyPath1->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));

    // Four commands, each with an entry in a main menu and one in the popup menu. Both must change
    // together, so the checks below compare a list of eight equal states.
    const QList<QAction *> onFiles = {f.Open1, f.Open2, f.OpenContainingFolder1, f.OpenContainingFolder2,
                                      f.CopyPath1, f.CopyPath2, f.MoveToTrash1, f.MoveToTrash2};
    // Runs the update first, so the returned states reflect the present rows, selection and page
    // and not those of an earlier step.
    const auto enabled = [&] {
        f.updateDesktopCommands();
        QList<bool> states;
        for (QAction *entry : onFiles)
            states << entry->isEnabled();
        return std::pair(states, f.ExportResults1->isEnabled());
    };
    EXPECT_EQ(enabled(), std::pair(QList<bool>(8, false), false));
    addRows({"a"});
    EXPECT_EQ(enabled(), std::pair(QList<bool>(8, false), true)) << "rows, none selected";
    select({0});
    EXPECT_EQ(enabled(), std::pair(QList<bool>(8, true), true));
    f.PageControl1->setCurrentIndex(brindle::SearchSpecPage);
    // Row 0 is still selected, so the page alone turns the eight entries off. Export depends on
    // there being rows and on neither the selection nor the page.
    EXPECT_EQ(enabled(), std::pair(QList<bool>(8, false), true)) << "Export works from either page";
}

TEST_F(DesktopCommandsTest, TheHeaderShowsTheSortArrowFromTheFirstClick)
{
    TMainForm &f = form();
    addRows({"b", "a"});
    QHeaderView *header = f.ListView1->header();
    // Before a click there is no arrow, even though the list already holds rows.
    EXPECT_FALSE(header->isSortIndicatorShown());
    // The clicks run in sequence on one form, so each result depends on the one before: column 0
    // goes descending then ascending, and a change to column 3 starts ascending before the next
    // click reverses it.
    const struct {
        int column;
        Qt::SortOrder order;
    } clicks[] = {
        {0, Qt::DescendingOrder}, // the first click on Name after start sorts descending
        {0, Qt::AscendingOrder},
        {3, Qt::AscendingOrder},
        {3, Qt::DescendingOrder},
    };
    for (const auto &click : clicks) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(click.column) + 5, header->height() / 2));
        // The arrow changes with the rows, when the sort is applied.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.sortPending(); }));
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), click.column);
        EXPECT_EQ(header->sortIndicatorOrder(), click.order) << click.column;
        // The arrow and the form's own sort flag are separate states and must agree after each
        // click.
        EXPECT_EQ(f.SortDescending, click.order == Qt::DescendingOrder);
    }
}
