// Copy and move: the copy list, Paste and the drop menu, the question and the cancel dialog, the
// walks and their failures, and what they leave of the result list and the files.
#include "brindle/forms/cancel_dlg.h"
#include "brindle/logic/file_commands.h"
#include "brindle/logic/result_model.h"
#include "brindle/operations/long_operation.h"
#include "brindle/forms/main_form.h"
#include "form_fixture.h"
#include "platform/fs/file_operations.h"
#include "platform/widgets/report_view.h"
#include "support/scripted_drag.h"
#include "platform/widgets/message_box.h"
#include "support/stuck_calls.h"
#include "temp_tree.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>

using platform::MessageButton;

// Test failures show texts as text.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

constexpr MessageButton Yes = MessageButton::Yes;
constexpr MessageButton No = MessageButton::No;
constexpr MessageButton Ok = MessageButton::Ok;
constexpr MessageButton Abort = MessageButton::Abort;

// The contents of a file by its exact path bytes, or nothing when there is no regular file.
std::optional<QByteArray> contents(const QByteArray &path)
{
    // lstat does not follow links, so a symbolic link counts as no regular file even when it leads
    // to one. The type is tested before the open because opening a FIFO for reading would block
    // until a writer came, and the tests also ask for the contents of FIFOs.
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // The file is opened by descriptor so that the path reaches the system as raw bytes; a QFile
    // given a name would need a QString, which does not carry every byte sequence. AutoCloseHandle
    // hands the descriptor to the QFile, which closes it when it goes out of scope.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle))
        return std::nullopt;
    return file.readAll();
}

// Watches for the cancel dialog: records the caption of each one shown and runs `onShow` while
// the walk that showed it is under way, as nested events would run.
class CancelDialogWatch : public QObject {
public:
    explicit CancelDialogWatch(std::function<void(TCancelDlg *)> onShow = {}) : m_onShow(std::move(onShow))
    {
        // A filter on the application object sees the events of every object in the interface
        // thread, so the dialog is noticed without a pointer to it. The filter has to come off
        // again in the destructor, since a watch lives only for part of a test while the
        // application goes on.
        qApp->installEventFilter(this);
    }
    ~CancelDialogWatch() override { qApp->removeEventFilter(this); }

    QStringList captions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The show event is delivered inside the call that shows the dialog, so `onShow` has run
        // to its end before the walk gets control back. The caption is recorded first, so it is
        // kept even when the callback cancels or closes the dialog.
        if (event->type() == QEvent::Show) {
            if (auto *dialog = qobject_cast<TCancelDlg *>(watched)) {
                captions.append(dialog->windowTitle());
                if (m_onShow)
                    m_onShow(dialog);
            }
        }
        // False lets the event go on to the dialog: the watch only observes and must not swallow
        // the event.
        return false;
    }

private:
    std::function<void(TCancelDlg *)> m_onShow;
};

// Clicks Cancel in the cancel dialog shown, as the user would.
void clickCancel()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<TCancelDlg *>(widget))
            dialog->Button1->click();
}

// Tells whether a file was closed after reading since the watch began: a copy that has ended
// has closed its source.
class FileReadWatch {
public:
    // Non-blocking, so that closed() can be polled from a wait loop: with no event queued, read()
    // fails at once instead of holding up the interface thread.
    explicit FileReadWatch(const QByteArray &path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // IN_CLOSE_NOWRITE reports the close of a descriptor that was not open for writing. Only
        // closes after this call are seen, so the watch has to be set up before the reader can
        // finish.
        EXPECT_GE(::inotify_add_watch(m_fd, path.constData(), IN_CLOSE_NOWRITE), 0) << path.constData();
    }
    ~FileReadWatch() { ::close(m_fd); }
    FileReadWatch(const FileReadWatch &) = delete;
    FileReadWatch &operator=(const FileReadWatch &) = delete;

    // Drains the queue and remembers the outcome. Reading takes the events out, so without
    // m_closed a second call would forget a close that the first one had seen. The contents of the
    // events are not looked at: any data read counts. The buffer is aligned for the structures the
    // kernel writes into it.
    bool closed()
    {
        alignas(struct inotify_event) char events[4096];
        while (::read(m_fd, events, sizeof events) > 0)
            m_closed = true;
        return m_closed;
    }

private:
    int m_fd;
    bool m_closed = false;
};

} // namespace

TEST(FileCommandTexts, TargetNameAndSubject)
{
    // The separator is added only where the folder does not end in one: "/data/dst" gains a slash
    // before "f.txt", while "/media/usb/" and "/" are used as they are, which gives "/f" and not
    // "//f". Names are compared as bytes, so neither a newline nor an invalid UTF-8 byte may be
    // altered.
    const struct {
        QByteArray folder, source, target;
    } targets[] = {
        {"/data/dst", "/data/src/f.txt", "/data/dst/f.txt"},
        {"/media/usb/", "/data/src/f.txt", "/media/usb/f.txt"},
        {"/", "/data/f", "/f"},
        // A colon is part of a name here, not a drive separator.
        {"/data/dst", "/data/src/a:b.txt", "/data/dst/a:b.txt"},
        {"/data/dst", "/data/src/x\n\xff.txt", "/data/dst/x\n\xff.txt"},
    };
    for (const auto &c : targets)
        EXPECT_EQ(brindle::transferTarget(c.folder, c.source), c.target) << c.source.constData();

    // The path counts only when exactly one file is meant. With 12 files it is ignored, and a
    // count of 0 needs no path and still takes the plural form.
    EXPECT_EQ(brindle::subjectText(1, "/data/src/f.txt"), "/data/src/f.txt");
    EXPECT_EQ(brindle::subjectText(0, {}), "0 selected files");
    EXPECT_EQ(brindle::subjectText(12, "/data/src/f.txt"), "12 selected files");
}

// Fixture of the copy and move tests. Paths given to its helpers are relative to the drive, the
// temporary root folder, and rows() and copyList() give them back in the same form. A usual test
// makes files, adds rows for them, selects some, scripts the answers to the message boxes and then
// calls paste(), drop() or transfer(), which return when the walk is over.
class CopyMoveTest : public FormFixture {
public: // the tables of the tests name the helpers

    // Creates a folder by its bytes (with its parents) under the drive.
    void mkdir(const QByteArray &relative) const { FormFixture::mkdir(relative); }

    // The window on its Files Found page, the result model under test, the drive expanded.
    TMainForm &form()
    {
        // The helpers call this again and again, so the one-time set-up hangs on m_tester: the
        // page is switched on the first call only. In Fatal mode a model that breaks the rules of
        // QAbstractItemModel, say by wrong signals while rows are removed, ends the test program
        // at that spot.
        TMainForm &f = showForm();
        if (!m_tester) {
            m_tester = std::make_unique<QAbstractItemModelTester>(
                f.ListView1Items, QAbstractItemModelTester::FailureReportingMode::Fatal);
            f.PageControl1->setCurrentIndex(1);
        }
        return f;
    }

    // An empty name gives the root without a trailing slash. Tests that expect the drive as the
    // window writes it add the slash themselves.
    QByteArray at(const QByteArray &relative) const { return relative.isEmpty() ? root() : root() + '/' + relative; }

    // Creates the file or replaces what it held; its folder has to exist. The ASSERT macros leave
    // only this helper, not the calling test, and they need a function that returns void.
    void write(const QByteArray &relative, const QByteArray &data) const
    {
        const int fd = ::open(at(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << relative.constData();
        ASSERT_EQ(::write(fd, data.constData(), data.size()), data.size());
        ::close(fd);
    }
    std::optional<QByteArray> read(const QByteArray &relative) const { return contents(at(relative)); }

    // Appends one result row per path, as a search would, and shows them.
    void addRows(std::initializer_list<QByteArray> relatives)
    {
        TMainForm &f = form();
        for (const QByteArray &relative : relatives) {
            // The count is raised by hand beside the model, because the tests later check that a
            // copy or move leaves FileCount as it was.
            f.ListView1Items->append(at(relative), {});
            ++f.FileCount;
        }
        f.ListView1Items->flush();
    }
    void select(std::initializer_list<int> rows)
    {
        TMainForm &f = form();
        f.ListView1->clearSelection();
        for (const int row : rows) {
            // Rows beyond the end are skipped, so a table test can ask for rows 0 and 1 although
            // some of its cases list a single file. Each select() adds to the selection, hence the
            // clearing beforehand.
            if (row < f.ListView1Items->rowCount())
                f.ListView1->selectionModel()->select(f.ListView1Items->index(row, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        f.UpdateButtons(); // as the click that made the selection would
    }
    // The rows' paths below the drive, top down.
    QList<QByteArray> rows()
    {
        QList<QByteArray> paths;
        // Cuts off the root and the slash after it: with a root of "/tmp/x", 6 bytes long, mid(7)
        // turns "/tmp/x/src/a" into "src/a".
        for (const brindle::ResultRow &row : form().ListView1Items->rows())
            paths.append(row.path.mid(root().size() + 1));
        return paths;
    }
    QList<QByteArray> copyList()
    {
        QList<QByteArray> paths;
        for (const QByteArray &path : form().CopyList)
            paths.append(path.mid(root().size() + 1));
        return paths;
    }

    // The tree node of the folder `relative` below the drive ("" for the drive), read on demand.
    QTreeWidgetItem *node(const QByteArray &relative)
    {
        QTreeWidgetItem *n = form().TreeView1->topLevelItem(0);
        if (relative.isEmpty())
            return n;
        for (const QByteArray &part : relative.split('/')) {
            // The children of a folder are read when it is expanded, so this has to come before
            // the search among them. For "src/sub" the drive is expanded to find "src", and then
            // "src" to find "sub"; the last node is left as it is.
            n->setExpanded(true);
            QTreeWidgetItem *child = nullptr;
            for (int i = 0; i < n->childCount() && !child; ++i) {
                if (n->child(i)->text(0) == QString::fromUtf8(part))
                    child = n->child(i);
            }
            // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a
            // value.
            EXPECT_TRUE(child) << relative.constData();
            n = child;
        }
        return n;
    }

    // Paste into the tree folder `relative`, then the drop menu's entry.
    void paste(const QByteArray &relative, QAction *entry)
    {
        TMainForm &f = form();
        // Paste takes the tree's current folder as its target, so the node has to be current
        // before Paste1Click. The files come from the copy list, which the caller must have
        // filled; transfer() does that. Paste1Click returns with the menu open, and the entry is
        // triggered directly in place of a click on it.
        f.TreeView1->setCurrentItem(node(relative));
        f.Paste1Click();
        f.PopupMenu2->hide();
        entry->trigger();
    }
    // Result rows dragged onto the tree folder `relative` and dropped, then the drop menu's entry.
    void drop(const QByteArray &relative, QAction *entry)
    {
        TMainForm &f = form();
        QTreeWidgetItem *target = node(relative);
        const QRect caption = f.TreeView1->visualItemRect(target);
        // The release point is worked out from the caption's rectangle after node() has expanded
        // the parents, because expanding moves the rows below. The drop only opens the menu; no
        // file is touched until the entry is triggered.
        dragAndDrop(f.TreeView1->viewport(), QPoint(caption.left() + 24, caption.center().y()));
        EXPECT_TRUE(f.PopupMenu2->isVisible());
        // With PasteMode off, the menu entry works on the rows selected in the result list; with
        // it on, on the copy list. A drop must therefore not inherit the mode of an earlier Paste.
        EXPECT_FALSE(f.PasteMode);
        f.PopupMenu2->hide();
        entry->trigger();
    }
    // Drags the selected result rows onto `target` and releases them at `pos` there.
    void dragAndDrop(QWidget *target, QPoint pos)
    {
        TMainForm &f = form();
        // The drag starts on the first selected row, so at least one row has to be selected.
        const QPoint start = f.ListView1->visualRect(f.ListView1->selectionModel()->selectedRows().constFirst()).center();
        ASSERT_TRUE(dragFrom(f.ListView1->viewport(), start, [&](testsupport::ScriptedDrag &drag) {
            ASSERT_TRUE(drag.moveTo(target, pos));
            // The drag ends as a copy even when the files are to be moved: what happens to them is
            // settled by the menu entry chosen afterwards, not by the drag.
            EXPECT_EQ(drag.release(), Qt::CopyAction);
        }));
    }
    // Carries out one way of copying or moving the selected rows into `relative`.
    using Way = void (CopyMoveTest::*)(const QByteArray &relative, QAction *entry);
    // The two ways differ in their source: a paste reads the copy list, so it is filled from the
    // selection first, while a drop reads the selection itself and leaves the copy list out of it.
    void transfer(Way way, const QByteArray &relative, QAction *entry)
    {
        if (way == &CopyMoveTest::paste)
            form().Copy1Click();
        (this->*way)(relative, entry);
    }

private:
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// Goes through the real buttons and the Ctrl+V key for the first round and uses the paste() helper
// for the second. No Copy happens in between, so the files in dst2 prove that a copy, unlike a
// move, does not empty the copy list.
TEST_F(CopyMoveTest, CopyThenPasteCopiesIntoTheFolderAndKeepsTheListForASecondPaste)
{
    for (const char *folder : {"src", "dst", "dst2"})
        mkdir(folder);
    write("src/a", "alpha");
    write("src/b", "beta");
    addRows({"src/a", "other", "src/b"});
    TMainForm &f = form();
    f.setStatusText(brindle::StatusPanel::FileCount, QStringLiteral(" Files: 3"));
    select({0, 2});
    EXPECT_FALSE(f.PasteButton->isEnabled());
    f.CopyButton->click();
    EXPECT_EQ(copyList(), QList<QByteArray>({"src/a", "src/b"}));
    EXPECT_TRUE(f.PasteButton->isEnabled());

    // Paste opens the drop menu where the tree was last clicked (as a click on a drive's caption
    // leaves it); a second Paste, with no click since, opens it below the selected node instead.
    f.PopupPoint = QPoint(12, 30);
    // The flag marks PopupPoint as not yet used. The first Paste opens the menu at (12, 30) in the
    // tree's viewport; the Ctrl+V that follows must find the point used up and fall back to the
    // caption of "dst".
    f.m_popupPointFresh = true;
    f.TreeView1->setCurrentItem(node("dst"));
    f.Paste1Click();
    EXPECT_TRUE(f.PasteMode);
    EXPECT_EQ(f.CurrentPath, at("dst"));
    EXPECT_TRUE(f.PopupMenu2->isVisible());
    EXPECT_EQ(f.PopupMenu2->pos(), f.TreeView1->viewport()->mapToGlobal(QPoint(12, 30)));
    f.PopupMenu2->hide();
    QTest::keyClick(f.TreeView1, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(f.PopupMenu2->isVisible());
    const QRect caption = f.TreeView1->visualItemRect(node("dst"));
    const QPoint below = f.TreeView1->viewport()->mapFromGlobal(f.PopupMenu2->pos());
    EXPECT_EQ(below.y(), caption.bottom());
    EXPECT_TRUE(below.x() > caption.left() && below.x() < caption.right());
    f.PopupMenu2->hide();

    {
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes});
        CancelDialogWatch watch;
        // The menu was hidden, but PasteMode and CurrentPath still stand from the last Paste, so
        // the entry copies the copy list into dst.
        f.CopyToHere1->trigger();
        EXPECT_EQ(boxes.texts(), QStringList({"Do you wish to copy 2 selected files to " + at("dst") + " ?"}));
        EXPECT_EQ(boxes.asked().at(0).kind, platform::MessageKind::Confirmation);
        EXPECT_EQ(boxes.asked().at(0).buttons, Yes | No);
        EXPECT_EQ(watch.captions, QStringList({"copy 2 selected files"}));
    }
    EXPECT_EQ(read("dst/a"), "alpha");
    EXPECT_EQ(read("dst/b"), "beta");
    EXPECT_EQ(read("src/a"), "alpha") << "a copy keeps its source";

    platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes});
    paste("dst2", f.CopyToHere1);
    EXPECT_EQ(read("dst2/a"), "alpha");
    EXPECT_EQ(read("dst2/b"), "beta");
    // No rows added, none removed, the count shown left alone.
    EXPECT_EQ(rows(), QList<QByteArray>({"src/a", "other", "src/b"}));
    EXPECT_EQ(copyList(), QList<QByteArray>({"src/a", "src/b"}));
    EXPECT_EQ(f.FileCount, 3);
    EXPECT_EQ(f.statusText(brindle::StatusPanel::FileCount), " Files: 3");
}

TEST_F(CopyMoveTest, QuestionAndDialogNameTheFolderAsTheTreeGivesItAndASingleFileByItsPath)
{
    mkdir("src");
    mkdir("dst");
    write("src/f", "data");
    addRows({"src/f"});
    select({0});
    // The drive is shown with its trailing slash and a folder without one, and both ways of
    // copying have to word it alike. As only one row is selected, its path stands in place of a
    // count.
    const struct {
        const char *name;
        Way way;
        QByteArray folder;
        QString folderText; // as the question shows it
    } cases[] = {
        {"paste into a folder", &CopyMoveTest::paste, "dst", at("dst")},
        {"paste into the drive", &CopyMoveTest::paste, "", at("") + '/'},
        {"drop on a folder", &CopyMoveTest::drop, "dst", at("dst")},
        {"drop on the drive", &CopyMoveTest::drop, "", at("") + '/'},
    };
    for (const auto &c : cases) {
        ::unlink(at(c.folder + (c.folder.isEmpty() ? "f" : "/f")).constData());
        // The target of the previous round has just been removed, so the data read at the end of
        // this round can only come from this copy.
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes});
        CancelDialogWatch watch;
        transfer(c.way, c.folder, form().CopyToHere1);
        EXPECT_EQ(boxes.texts(), QStringList({"Do you wish to copy " + at("src/f") + " to " + c.folderText + " ?"}))
            << c.name;
        EXPECT_EQ(watch.captions, QStringList({"copy " + at("src/f")})) << c.name;
        // Exactly one separator between the folder and the name.
        EXPECT_EQ(read(c.folder.isEmpty() ? "f" : c.folder + "/f"), "data") << c.name;
    }
}

// The copy list holds b while a and c are selected, so the two sources cannot be mistaken for each
// other: the drop moves the selection, b stays where it is, and the copy list is emptied all the
// same because the transfer was a move.
TEST_F(CopyMoveTest, MoveByDropTakesTheMovedRowsOutAndEmptiesTheCopyList)
{
    mkdir("src");
    mkdir("dst");
    for (const char *name : {"a", "b", "c"})
        write("src/" + QByteArray(name), name);
    addRows({"src/a", "src/b", "src/c"});
    TMainForm &f = form();
    f.setStatusText(brindle::StatusPanel::FileCount, QStringLiteral(" Files: 3"));
    select({1});
    f.Copy1Click();
    select({0, 2});

    platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes});
    drop("dst", f.MoveToHere1);
    EXPECT_EQ(boxes.texts(), QStringList({"Do you wish to move 2 selected files to " + at("dst") + " ?"}));
    EXPECT_EQ(read("dst/a"), "a");
    EXPECT_EQ(read("dst/c"), "c");
    EXPECT_FALSE(read("src/a"));
    EXPECT_FALSE(read("src/c"));
    EXPECT_EQ(read("src/b"), "b");
    EXPECT_EQ(rows(), QList<QByteArray>({"src/b"}));
    // Row 0 is now b, which was not selected before the move; removing its neighbours must not
    // pass their selection on to it.
    EXPECT_FALSE(f.ListView1->selectionModel()->isRowSelected(0)) << "the remaining row keeps its selection";
    EXPECT_TRUE(copyList().isEmpty());
    EXPECT_FALSE(f.PasteButton->isEnabled());
    // Moving rows out of the list does not lower the count: two of the three rows are gone, and
    // both FileCount and the status text still say 3.
    EXPECT_EQ(f.FileCount, 3);
    EXPECT_EQ(f.statusText(brindle::StatusPanel::FileCount), " Files: 3");
}

TEST_F(CopyMoveTest, SameNamesInTheTarget)
{
    // The walk goes from the bottom row up, which settles the cases with two files of one name.
    // Copying src/f and src2/f writes src2's file first and then src's over it, so the target ends
    // as "src f". Moving them takes src2/f first; src/f then finds the name in use, fails and
    // keeps its row, as a move does not replace a file.
    const struct {
        const char *name;
        Way way;
        const char *entry; // "copy" or "move"
        QList<QByteArray> rows;
        QByteArray folder;
        QStringList failures;               // the boxes after the question
        QList<QByteArray> rowsAfter;
        QList<std::pair<QByteArray, QByteArray>> files; // expected contents afterwards
    } cases[] = {
        {"copy over a file of the same name replaces it", &CopyMoveTest::drop, "copy", {"src/f"}, "dst", {},
         {"src/f"}, {{"src/f", "src f"}, {"dst/f", "src f"}}},
        {"move onto a file of the same name fails", &CopyMoveTest::drop, "move", {"src/f"}, "dst",
         {"Couldn't move " + at("src/f")}, {"src/f"}, {{"src/f", "src f"}, {"dst/f", "dst f"}}},
        {"copy into its own folder fails", &CopyMoveTest::paste, "copy", {"src/f"}, "src",
         {"Couldn't copy " + at("src/f")}, {"src/f"}, {{"src/f", "src f"}}},
        {"two of one name copied: the upper replaces the lower", &CopyMoveTest::drop, "copy",
         {"src/f", "src2/f"}, "dst", {}, {"src/f", "src2/f"}, {{"dst/f", "src f"}, {"src2/f", "src2 f"}}},
        {"two of one name moved: the lower moves, the upper fails", &CopyMoveTest::drop, "move",
         {"src/f", "src2/f"}, "dst3", {"Couldn't move " + at("src/f")}, {"src/f"},
         {{"src/f", "src f"}, {"dst3/f", "src2 f"}}},
        {"the same two by Paste", &CopyMoveTest::paste, "move", {"src/f", "src2/f"}, "dst3",
         {"Couldn't move " + at("src/f")}, {"src/f"}, {{"src/f", "src f"}, {"dst3/f", "src2 f"}}},
    };
    // The cases share their folders, so each round writes the files afresh and removes dst3/f;
    // otherwise a move into dst3 would already fail on what an earlier case had left there.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *folder : {"src", "src2", "dst", "dst3"})
            mkdir(folder);
        write("src/f", "src f");
        write("src2/f", "src2 f");
        write("dst/f", "dst f");
        ::unlink(at("dst3/f").constData());
        form().ListView1Items->clear();
        for (const QByteArray &row : c.rows)
            addRows({row});
        select({0, 1});

        platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes});
        transfer(c.way, c.folder, QByteArray(c.entry) == "move" ? form().MoveToHere1 : form().CopyToHere1);
        // The first box is the question, so the failures start at index 1. A case without failures
        // expects an empty list, that is, no box but the question.
        EXPECT_EQ(boxes.texts().mid(1), c.failures);
        for (const platform::AskedMessage &failure : boxes.asked().mid(1)) {
            EXPECT_EQ(failure.kind, platform::MessageKind::Information);
            EXPECT_EQ(failure.buttons, Ok | Abort);
        }
        EXPECT_EQ(rows(), c.rowsAfter);
        for (const auto &[file, data] : c.files)
            EXPECT_EQ(read(file), data) << file.constData();
    }
}

// Each case puts its file in the lower row and the good file "src/ok" above it. As the walk goes
// upwards, the case's file comes first, and "ok" arriving in the target shows that the walk went
// on after the fault.
TEST_F(CopyMoveTest, FaultsAreReportedPerFileAndTheWalkGoesOn)
{
    const bool privileged = ::geteuid() == 0;
    // The space ends the hex escape; a letter from a to f or a digit right after it would be read
    // as part of the number.
    const QByteArray odd = "odd\n\xfe name";
    // Done expects no failure box, SourceFails one for the case's file, and FolderFails one for
    // each of the two files, since no file can be written to the folder.
    enum Outcome { Done, SourceFails, FolderFails };
    const struct {
        const char *name;
        const char *verb;
        // Runs after Paste1Click and before the menu entry is triggered, so the fault arises when
        // the copy list and the target folder are already fixed. It is empty for the cases that
        // only test an odd name.
        std::function<void(CopyMoveTest &)> afterPaste; // what changes while the drop menu is open
        QByteArray source;
        QByteArray folder;
        Outcome outcome;
        bool needsUnprivileged = false;
    } cases[] = {
        {"a source deleted since the Copy", "copy", [](CopyMoveTest &t) { ::unlink(t.at("src/f").constData()); },
         "src/f", "dst", SourceFails},
        {"a source replaced by a folder", "copy", [](CopyMoveTest &t) {
             ::unlink(t.at("src/f").constData());
             t.mkdir("src/f");
         }, "src/f", "dst", SourceFails},
        {"a FIFO is not copied (and does not block)", "copy", [](CopyMoveTest &t) {
             ::mkfifo(t.at("src/fifo").constData(), 0644);
         }, "src/fifo", "dst", SourceFails},
        {"a FIFO is moved as an entry", "move", [](CopyMoveTest &t) {
             ::mkfifo(t.at("src/fifo").constData(), 0644);
         }, "src/fifo", "dst", Done},
        {"a dangling link has nothing to copy", "copy", [](CopyMoveTest &t) {
             ::symlink("nowhere", t.at("src/link").constData());
         }, "src/link", "dst", SourceFails},
        {"the target folder removed", "copy", [](CopyMoveTest &t) { ::rmdir(t.at("gone").constData()); },
         "src/f", "gone", FolderFails},
        {"the target folder made read-only", "copy", [](CopyMoveTest &t) {
             ::chmod(t.at("ro").constData(), 0555);
         }, "src/f", "ro", FolderFails, true},
        {"a read-only file of the same name in the target", "copy", [](CopyMoveTest &t) {
             t.write("dst/f", "read-only");
             ::chmod(t.at("dst/f").constData(), 0444);
         }, "src/f", "dst", SourceFails, true},
        {"a name with a newline and a byte that is not UTF-8, copied", "copy", {}, "src/" + odd, "dst", Done},
        {"the same name, moved", "move", {}, "src/" + odd, "dst", Done},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUnprivileged && privileged)
            continue; // permissions do not hold back a privileged user
        for (const char *folder : {"src", "dst", "gone", "ro"})
            mkdir(folder);
        write("src/f", "data");
        write("src/" + odd, "odd data");
        write("src/ok", "ok data");
        form().ListView1Items->clear();
        addRows({"src/ok", c.source});
        select({0, 1});
        form().Copy1Click();

        // The question and at most two failures, the number FolderFails leads to; each failure is
        // answered with OK so that the walk goes on.
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes, Ok, Ok});
        form().TreeView1->setCurrentItem(node(c.folder));
        form().Paste1Click();
        form().PopupMenu2->hide();
        if (c.afterPaste)
            c.afterPaste(*this);
        // Taken after afterPaste has run, so it is the state the walk meets. A deleted file, a
        // folder, a FIFO and a dangling link all read as nothing here, and the comparisons below
        // then check that this is still so.
        const std::optional<QByteArray> before = read(c.source);
        const QByteArray target = c.folder + '/' + brindle::fileNamePart(c.source);
        const std::optional<QByteArray> targetBefore = read(target);
        const bool move = QByteArray(c.verb) == "move";
        (move ? form().MoveToHere1 : form().CopyToHere1)->trigger();

        const QString verb = QString::fromLatin1(c.verb);
        QStringList expected = {"Do you wish to " + verb + " 2 selected files to " + QString::fromUtf8(at(c.folder)) + " ?"};
        if (c.outcome != Done)
            expected.append("Couldn't " + verb + ' ' + QString::fromUtf8(at(c.source)));
        if (c.outcome == FolderFails)
            expected.append("Couldn't " + verb + ' ' + QString::fromUtf8(at("src/ok")));
        EXPECT_EQ(boxes.texts(), expected);
        // OK went on with the row above.
        EXPECT_EQ(read(c.folder + "/ok"), c.outcome == FolderFails ? std::nullopt : std::optional<QByteArray>("ok data"));
        // A moved FIFO has no contents to compare, so `before` is empty and the check is left out
        // for it.
        if (c.outcome == Done && before) {
            EXPECT_EQ(read(target), before);
        }
        if (c.outcome != Done || !move) {
            EXPECT_EQ(read(c.source), before) << "a failed copy or move keeps its source";
        }
        // For the read-only file in dst this means that it still holds its old text; for the other
        // sources that fail, that no file has appeared under the target's name.
        if (c.outcome == SourceFails) {
            EXPECT_EQ(read(target), targetBefore) << "a failed copy or move leaves its target alone";
        }

        ::chmod(at("ro").constData(), 0755);
        // Clears what a case may have left, so that the next one starts without files of the same
        // name in its target and can make its FIFO or link anew. Most of these names do not exist
        // in a given round, and unlink then just fails. The rmdir below removes src/f only where a
        // case made it a folder; on a regular file it fails and does no harm.
        for (const char *leftover : {"dst/ok", "dst/f", "dst/fifo", "dst/link", "ro/ok", "src/fifo", "src/link"})
            ::unlink(at(leftover).constData());
        ::unlink(at("dst/" + odd).constData());
        ::rmdir(at("src/f").constData());
    }
}

TEST_F(CopyMoveTest, AbortStopsTheWalkAndOkGoesOn)
{
    mkdir("src");
    mkdir("dst");
    for (const char *name : {"a", "d"})
        write("src/" + QByteArray(name), name);
    // From the bottom up: d is copied, missing-c fails and is answered with OK, missing-b fails
    // and is answered with Abort, and a is never reached. That is why c is named before b in the
    // boxes.
    addRows({"src/a", "src/missing-b", "src/missing-c", "src/d"});
    select({0, 1, 2, 3});

    platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes, Ok, Abort});
    drop("dst", form().CopyToHere1);
    EXPECT_EQ(boxes.texts().mid(1), QStringList({"Couldn't copy " + at("src/missing-c"),
                                                 "Couldn't copy " + at("src/missing-b")}));
    // Index 0 is the question, so this is the box for missing-c, whose detail has to be the
    // system's text for a file that does not exist.
    EXPECT_EQ(boxes.asked().at(1).detail, QString::fromLocal8Bit(std::strerror(ENOENT))) << "the box says why";
    EXPECT_EQ(read("dst/d"), "d");
    EXPECT_FALSE(read("dst/a")) << "Abort ends the walk before the rows above";
}

TEST_F(CopyMoveTest, CancelWhileAMoveDoesNotAnswerEndsTheWalkAtOnce)
{
    mkdir("src");
    mkdir("dst");
    for (const char *name : {"a", "stuck", "c"})
        write("src/" + QByteArray(name), name);
    addRows({"src/a", "src/stuck", "src/c"});
    select({0, 1, 2});
    StuckCalls stuck("src/stuck");
    // Cancel is clicked once the move of src/stuck is being held, so the dialog has to react while
    // that call is still unanswered.
    const auto cancel = stuck.whenHeld(clickCancel);

    platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes});
    drop("dst", form().MoveToHere1);
    // One call is still held after drop() has returned, so the walk ended without waiting for its
    // answer.
    EXPECT_EQ(stuck.held(), 1) << "the move did not wait for the file system";
    EXPECT_EQ(boxes.texts().size(), 1) << "no failure is reported for the file that did not answer";
    EXPECT_EQ(read("dst/c"), "c");
    EXPECT_EQ(read("src/a"), "a") << "the walk ended at the file that did not answer";
    // Only c, the bottom row, was moved and taken out; the rows of a and of the unanswered file
    // remain.
    EXPECT_EQ(form().ListView1Items->rowCount(), 2);
}

TEST_F(CopyMoveTest, NoAndCancelLeaveTheFilesAloneAndStillRefreshTheButtons)
{
    mkdir("src");
    mkdir("dst");
    write("src/a", "a");
    addRows({"src/a"});
    select({0});
    TMainForm &f = form();
    f.Copy1Click();

    // The answer No: nothing moves, the copy list stays, the buttons are recomputed.
    f.PasteButton->setEnabled(false);
    {
        // The Paste button was just disabled by hand although the copy list is not empty. Finding
        // it enabled afterwards shows that the buttons were worked out again even though the
        // answer was No.
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {No});
        paste("dst", f.MoveToHere1);
    }
    EXPECT_EQ(read("src/a"), "a");
    EXPECT_FALSE(read("dst/a"));
    EXPECT_EQ(copyList(), QList<QByteArray>({"src/a"}));
    EXPECT_TRUE(f.PasteButton->isEnabled());

    // Cancel before the first file: nothing moves, yet a move's copy list is emptied.
    for (Way way : {&CopyMoveTest::drop, &CopyMoveTest::paste}) {
        // Refills the copy list, which the cancelled move of the round before has emptied. The row
        // is still there and still selected, as nothing was moved.
        f.Copy1Click();
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes});
        // The dialog is cancelled from within its own show event, that is, before the walk has
        // taken its first file.
        CancelDialogWatch watch([](TCancelDlg *dialog) { dialog->Button1->click(); });
        (this->*way)("dst", f.MoveToHere1);
        EXPECT_EQ(watch.captions.size(), 1);
        EXPECT_EQ(read("src/a"), "a");
        EXPECT_FALSE(read("dst/a"));
        EXPECT_EQ(rows(), QList<QByteArray>({"src/a"}));
        EXPECT_TRUE(copyList().isEmpty());
        EXPECT_FALSE(f.PasteButton->isEnabled());
    }

    // "Cancel" in the drop menu does nothing at all.
    f.Copy1Click();
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    paste("dst", f.Cancel1);
    EXPECT_TRUE(boxes.asked().isEmpty());
    EXPECT_EQ(copyList(), QList<QByteArray>({"src/a"}));
}

TEST_F(CopyMoveTest, TheWalkWorksOnTheConfirmedRowsWhateverNestedEventsDo)
{
    mkdir("src");
    mkdir("dst");
    for (const char *name : {"a", "b", "c", "d"})
        write("src/" + QByteArray(name), name);
    addRows({"src/a", "src/b", "src/c", "src/d"});
    select({0, 2, 3});
    TMainForm &f = form();

    // While the walk runs: the row of d goes, b is selected too, c no longer, and the rows are
    // reversed. A second copy or move asked for meanwhile does not start.
    platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes});
    // Confirmed are a, c and d. The callback removes d's row, selects a and b, and turns the rest
    // into c, b, a. Of the confirmed files only a then still has a row that is selected, so it
    // alone is moved; b is selected but was never confirmed. The two calls at the end must return
    // without a question, since a walk is already running.
    CancelDialogWatch watch([&](TCancelDlg *) {
        f.ListView1Items->removeRows(3, 1);
        select({0, 1});
        f.ListView1Items->reorder({2, 1, 0});
        f.CopyMove(brindle::Transfer::Copy);
        f.CopyPaste(brindle::Transfer::Move);
    });
    drop("dst", f.MoveToHere1);
    EXPECT_EQ(boxes.texts().size(), 1) << "only the first walk asked";
    EXPECT_EQ(read("dst/a"), "a");
    EXPECT_FALSE(read("dst/b")) << "b was not confirmed";
    EXPECT_FALSE(read("dst/c")) << "c was no longer selected at its turn";
    EXPECT_FALSE(read("dst/d")) << "the row of d was gone before its turn";
    EXPECT_EQ(rows(), QList<QByteArray>({"src/c", "src/b"}));
}

TEST_F(CopyMoveTest, FilesGoToTheConfirmedFolderWhateverTheTreeShowsMeanwhile)
{
    mkdir("src");
    mkdir("dst");
    mkdir("elsewhere");
    for (const char *name : {"a", "b"})
        write("src/" + QByteArray(name), name);
    TMainForm &f = form();
    for (Way way : {&CopyMoveTest::drop, &CopyMoveTest::paste}) {
        SCOPED_TRACE(way == &CopyMoveTest::drop ? "drop" : "paste");
        f.ListView1Items->clear();
        addRows({"src/a", "src/b"});
        select({0, 1});
        // While the walk runs, the user picks another folder in the tree.
        platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes});
        // The tree's current folder changes after the question was answered but before the first
        // file is copied. Both ways must have kept "dst" from the moment of the question instead
        // of asking the tree again for each file.
        CancelDialogWatch watch([&](TCancelDlg *) { f.TreeView1->setCurrentItem(node("elsewhere")); });
        transfer(way, "dst", f.CopyToHere1);
        EXPECT_EQ(boxes.texts().size(), 1);
        EXPECT_EQ(read("dst/a"), "a");
        EXPECT_EQ(read("dst/b"), "b");
        EXPECT_FALSE(read("elsewhere/a"));
        EXPECT_FALSE(read("elsewhere/b"));
        // The second way has to make these files itself; left in place, they would let it pass on
        // the work of the first.
        for (const char *name : {"dst/a", "dst/b"})
            ::unlink(at(name).constData());
    }
}

TEST_F(CopyMoveTest, MoveFromTheCopyListRemovesTheFirstRowOfExactlyThatPath)
{
    mkdir("src");
    mkdir("dst");
    write("src/a", "lower case");
    write("src/A", "upper case");
    write("src/r", "renamed");
    // "src/a" is listed twice, as overlapping searched folders can list it.
    addRows({"src/A", "src/a", "src/r", "src/a"});
    // Rows 1 and 2 put src/a and src/r on the copy list. Row 0 differs from src/a only in case and
    // must not be taken for it.
    select({1, 2});
    TMainForm &f = form();
    f.Copy1Click();
    // A rename after the Copy: the copy list still names the old path.
    ASSERT_EQ(::rename(at("src/r").constData(), at("src/r2").constData()), 0);
    f.ListView1Items->setPath(2, at("src/r2"), {});

    // The rows are sorted in reverse while the walk runs, so the other row of "src/a" is first.
    platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes, Ok});
    // The order becomes a (once row 3), r2, a (once row 1), A. The move of src/a takes out the
    // first row with that path, now the one that was never selected, which leaves r2, a, A. The
    // move of src/r fails because no file has that name any more, and it touches no row.
    CancelDialogWatch watch([&](TCancelDlg *) { f.ListView1Items->reorder({3, 2, 1, 0}); });
    paste("dst", f.MoveToHere1);
    EXPECT_EQ(boxes.texts().mid(1), QStringList({"Couldn't move " + at("src/r")}));
    EXPECT_EQ(read("dst/a"), "lower case");
    EXPECT_EQ(read("src/A"), "upper case");
    EXPECT_EQ(read("src/r2"), "renamed");
    EXPECT_EQ(rows(), QList<QByteArray>({"src/r2", "src/a", "src/A"}));
}

TEST_F(CopyMoveTest, RowsDroppedOnTheCopyButtonFillTheCopyListAsCopyDoes)
{
    // No such files are made: filling the copy list only takes over the paths of the rows and
    // needs nothing on the disk.
    addRows({"one", "two", "three"});
    select({0, 2});
    TMainForm &f = form();
    dragAndDrop(f.CopyButton, f.CopyButton->rect().center());
    EXPECT_EQ(copyList(), QList<QByteArray>({"one", "three"}));
    EXPECT_TRUE(f.PasteButton->isEnabled());
}

TEST_F(CopyMoveTest, ASearchEmptiesTheCopyListEvenWhenItFindsTheSameFiles)
{
    mkdir("src");
    write("src/a", "a");
    TMainForm &f = form();
    f.TreeView1->setCurrentItem(node("src"));
    f.AddButtonClick();
    f.FilterColumnComboBox->setCurrentIndex(2);
    f.FilterTypeComboBox->setCurrentIndex(0); // "All"
    f.PagePauseCheckBox->setChecked(false);
    platform::ScriptedMessageBoxes boxes(messageBoxes()); // a box here would be a fault, not a wait
    f.SearchButtonClick();
    ASSERT_EQ(rows(), QList<QByteArray>({"src/a"}));
    select({0});
    f.Copy1Click();
    ASSERT_TRUE(f.PasteButton->isEnabled());

    // The second search finds the same file, so the rows look unchanged. The copy list must be
    // empty all the same, and Paste disabled with it.
    f.SearchButtonClick();
    EXPECT_EQ(rows(), QList<QByteArray>({"src/a"}));
    EXPECT_TRUE(copyList().isEmpty());
    EXPECT_FALSE(f.PasteButton->isEnabled());
    EXPECT_TRUE(boxes.asked().isEmpty());
}

TEST_F(CopyMoveTest, ClosingTheWindowDuringABigCopyLeavesTheOldTargetAndNoTemporaryFile)
{
    // The program ends soon after the walk: the copy it gave up on stops at its next slice and
    // removes its temporary file before the walk returns.
    mkdir("src");
    mkdir("dst");
    // Several slices long, so that there is still work left when the held copy goes on, and the
    // closing is noticed between two slices and not after the end.
    write("src/big", QByteArray(4 * platform::CopySliceBytes, 'b'));
    write("dst/big", "the old target");
    addRows({"src/big"});
    select({0});
    TMainForm &f = form();
    StuckCalls stuck("dst/big");
    // The window is closed first and the call released second. The other way round, the copy could
    // run to its end and replace the old target before the close took effect.
    const auto close = stuck.whenHeld([&] {
        f.close();
        stuck.release(); // the copy goes on, with the window closed
    });

    platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes});
    drop("dst", f.CopyToHere1);
    EXPECT_TRUE(f.Operations.terminating);
    EXPECT_EQ(boxes.texts().size(), 1) << "a copy cut short by the close is no failure to report";
    EXPECT_EQ(read("dst/big"), "the old target");
    // Hidden files are listed too, as a temporary file with a leading dot would otherwise go
    // unnoticed.
    EXPECT_EQ(QDir(QFile::decodeName(at("dst"))).entryList(QDir::Files | QDir::Hidden), QStringList{"big"})
        << "no temporary file is left";
}

// A copy waits off the interface thread for a file system that does not answer, at its source
// (the call never begins) or at its target once the call is under way; a big file's slices run
// after the wait was given up.
struct StuckCopy {
    const char *name;
    QByteArray marker;
    // True where the copy gets as far as opening its source after the release; the test then waits
    // for that source to be closed. With the source itself held, the copy is given up before it
    // begins, so there is no close to wait for.
    bool underWay;
    bool oldTarget;
    platform::FileSystemRefusals refusals; // of the window's file system
};
// Makes GoogleTest show the name of a case; without it the parameter would be printed as raw
// bytes. It stands in the namespace of the struct so that it is found by argument-dependent
// lookup.
void PrintTo(const StuckCopy &c, std::ostream *out)
{
    *out << c.name;
}

// Adds the parameter to the fixture for these tests only, so that the plain tests of CopyMoveTest
// can stay TEST_F.
class CancelWhileACopyDoesNotAnswer : public CopyMoveTest, public ::testing::WithParamInterface<StuckCopy> {};

// Cancel ends the walk at once, and the call let go later replaces and makes nothing.
TEST_P(CancelWhileACopyDoesNotAnswer, EndsTheWalkAndTheCopyNeverTakesItsName)
{
    const StuckCopy &c = GetParam();
    // Set before form() is first called, so that the window meets these refusals from its first
    // copy on.
    services().fileSystem.refusals = c.refusals;
    mkdir("src");
    mkdir("dst");
    write("src/small", "small");
    write("src/big", QByteArray(4 * platform::CopySliceBytes, 'b'));
    const QDir target(QFile::decodeName(at("dst")));
    if (c.oldTarget)
        write("dst/big", "the old target");
    // Holds nothing where the case has no old target, so the one comparison at the end covers both
    // "unchanged" and "still absent".
    const std::optional<QByteArray> before = read("dst/big");
    // The big file is in the lower row and comes first; small, above it, would be copied next if
    // the walk went on after Cancel.
    addRows({"src/small", "src/big"});
    select({0, 1});
    StuckCalls stuck(c.marker);
    const auto cancel = stuck.whenHeld(clickCancel);

    platform::ScriptedMessageBoxes boxes(messageBoxes(), {Yes});
    drop("dst", form().CopyToHere1);
    EXPECT_EQ(stuck.held(), 1) << "the walk ended while the copy waited for the file system";
    EXPECT_EQ(boxes.texts().size(), 1) << "a copy cut short by Cancel is no failure to report";
    EXPECT_FALSE(read("dst/small")) << "the walk ended at the file that did not answer";

    // Set up while the copy is still held, so the close of its source cannot slip by before the
    // watch begins.
    FileReadWatch sourceRead(at("src/big"));
    stuck.release();
    // qWaitFor keeps handling events while it waits, so anything the released call posts to the
    // interface thread is delivered as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stuck.held() == 0; }));
    if (c.underWay) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return sourceRead.closed(); }, 30'000)) << "the copy ran on to its end";
    }
    // Compared inside EXPECT_TRUE, so that a failure does not print the whole contents of the big
    // file.
    EXPECT_TRUE(read("dst/big") == before) << "an old target is as it was, a new one absent";
    EXPECT_EQ(target.entryList(QDir::Files | QDir::Hidden), c.oldTarget ? QStringList{"big"} : QStringList{})
        << "no temporary file is left";
}

// The same test runs with the source held, with a new target held, again with unnamed files
// refused by the file system, and with an old target held. The function at the end turns each
// case's name into part of the test's name, so the names must differ and may not hold spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    CopyMoveTest, CancelWhileACopyDoesNotAnswer,
    ::testing::Values(StuckCopy{"TheSourceDoesNotAnswer", "src/big", false, false, {}},
                      StuckCopy{"TheTargetDoesNotAnswerANewName", "dst/big", true, false, {}},
                      StuckCopy{"TheTargetDoesNotAnswerANewNameNoUnnamedFiles", "dst/big", true, false,
                                {.unnamedFiles = true}},
                      StuckCopy{"TheTargetDoesNotAnswerAnOldTarget", "dst/big", true, true, {}}),
    [](const auto &param) { return std::string(param.param.name); });
