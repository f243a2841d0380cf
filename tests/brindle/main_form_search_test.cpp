/*
 * Runs the main window's directory search from the button click to the finished result list and
 * checks the rows, status texts, message boxes and operation state it leaves. SearchButtonClick
 * returns only when the search is over, so whatever has to happen during it (a cancel, a close, a
 * nested click) is queued beforehand and runs when the search pumps events. Directories go into
 * ListBox1 through list(), files come from a temporary tree, and rows() reads the found paths back
 * from the model. Directory order is not fixed, so tests sort the rows unless their order is the
 * point.
 */
#include "form_fixture.h"
#include "temp_tree.h"

#include "brindle/forms/cancel_dlg.h"
#include "brindle/logic/result_model.h"
#include "brindle/operations/long_operation.h"
#include "platform/time/locale_dates.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"
#include "support/stuck_calls.h"
#include "support/temp_env.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>

using platform::MessageButton;
using platform::ScriptedMessageBoxes;

namespace {

// Member order matters here: initialising `form` shows the window, and `tester` then attaches to
// that window's model in the constructor body. At teardown these members go before those of the
// base class, so the tester is gone before anything the base owns.
class SearchTest : public FormFixture {
protected:
    SearchTest() : form(showPumpingForm())
    {
        // Column 2 is the last write date and comparison 0 lets files of every date through, so a
        // test that leaves the filter alone depends on the pattern only. The window itself starts
        // with "<" and today's date, which would reject files written today.
        form.FilterColumnComboBox->setCurrentIndex(2);
        form.FilterTypeComboBox->setCurrentIndex(0);
        // Fatal mode aborts the run as soon as the model breaks the item model contract, for
        // example by changing its row count without announcing it, even if the final rows would
        // look right.
        tester = std::make_unique<QAbstractItemModelTester>(
            form.ListView1Items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // The window, pumping at every poll of the search.
    TMainForm &showPumpingForm()
    {
        // Set before the window is shown. With a pump at each poll, a zero-delay timer fires at a
        // known directory entry, which is what lets the cancel tests expect exact row counts.
        services().pumpPolicy = brindle::PumpPolicy::EveryPoll;
        return showForm();
    }

    // Adds a directory to search. The visible text is a decoded copy and can lose bytes that are
    // not UTF-8, so the exact path travels beside it in BytesRole. Passing ListBox1 as the parent
    // both appends the item and hands over its ownership.
    void list(const QByteArray &path)
    {
        auto *item = new QListWidgetItem(QString::fromUtf8(path), form.ListBox1);
        item->setData(brindle::BytesRole, path);
    }

    // Copies the paths in model order as raw bytes, without going through the displayed text, so
    // that names that are not valid text can still be compared exactly.
    QList<QByteArray> rows() const
    {
        QList<QByteArray> paths;
        for (int i = 0; i < form.ListView1Items->rowCount(); ++i)
            paths.append(form.ListView1Items->rowAt(i).path);
        return paths;
    }

    // Runs `action` once the search has begun, as a user's click would: at the pump that shows
    // the cancel dialog, or, with `polls`, that many directory entries later.
    static void atFirstPump(std::function<void()> action, int polls = 0)
    {
        // A zero timer fires the next time events are processed. While `polls` is above zero, each
        // firing only queues the next one, so the count drops by one per pump. It has to be armed
        // before SearchButtonClick, which blocks, and the action may capture the test's locals by
        // reference because the search ends before they go out of scope.
        QTimer::singleShot(0, qApp, [action = std::move(action), polls] {
            if (polls == 0)
                action();
            else
                atFirstPump(action, polls - 1);
        });
    }

    // Looks through the application's top-level widgets, hidden ones included, so a null result
    // means the dialog has been destroyed and not merely hidden.
    static TCancelDlg *cancelDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<TCancelDlg *>(widget))
                return dialog;
        return nullptr;
    }

    TempTree tree;
    TMainForm &form;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

// No call to list() leaves ListBox1 empty. The pattern is emptied as well and must stay empty: the
// directory check comes before the step that would turn an empty pattern into "*.*".
TEST_F(SearchTest, RefusesAnEmptyDirectoryList)
{
    ScriptedMessageBoxes boxes(messageBoxes());
    form.FileSpecComboBox->clear();
    form.SearchButtonClick();
    // ASSERT, not EXPECT, since the following lines index the first box and would read past the
    // end of an empty list.
    ASSERT_EQ(boxes.asked().size(), 1);
    EXPECT_EQ(boxes.asked()[0].kind, platform::MessageKind::Information);
    EXPECT_EQ(boxes.asked()[0].text, "No directories to search");
    EXPECT_EQ(boxes.asked()[0].buttons, platform::MessageButtons(MessageButton::Ok));
    EXPECT_EQ(form.PageControl1->currentIndex(), 0) << "nothing else happens";
    EXPECT_EQ(form.FileSpecComboBox->text(), "");
    EXPECT_EQ(form.Operations.OperationState, 0);
}

TEST_F(SearchTest, ListsMatchingFilesWithOneSeparatorAndTheirDates)
{
    tree.mkdir("docs");
    tree.mkdir("docs/inner");
    tree.mkdir("docs/folder.txt"); // a directory is never a row
    tree.mkdir("other");
    // The last argument is the file's time in seconds since the epoch, and it is checked against
    // the date columns at the end of the test.
    tree.createFile("docs/a.txt", {}, 1000000000);
    tree.createFile("docs/B.TXT");
    tree.createFile("docs/c.doc");
    tree.createFile("docs/inner/deep.txt");
    tree.createFile("other/o.txt");
    list(tree.path("docs"));   // without the final separator
    list(tree.path("other/")); // with it
    form.FileSpecComboBox->setText("*.txt");
    // Leftovers of earlier work: a new search has to empty the copy list and replace the old count
    // of 99 with its own.
    form.CopyList = {"/somewhere/copied"};
    form.setStatusText(brindle::StatusPanel::FileCount, " Files: 99");

    ScriptedMessageBoxes boxes(messageBoxes());
    form.SearchButtonClick();

    EXPECT_TRUE(boxes.asked().isEmpty());
    QList<QByteArray> found = rows();
    // The sort is bytewise, so "B.TXT" comes before "a.txt" in the expected list. B.TXT is
    // expected at all because the pattern matches without regard to case.
    std::sort(found.begin(), found.end());
    const QList<QByteArray> expected = {tree.path("docs/B.TXT"), tree.path("docs/a.txt"), tree.path("other/o.txt")};
    EXPECT_EQ(found, expected) << "without subdirectories, only the listed folders' own files";
    EXPECT_EQ(form.FileCount, 3);
    EXPECT_EQ(form.statusText(brindle::StatusPanel::Activity), "");
    EXPECT_EQ(form.statusText(brindle::StatusPanel::FileCount), " Files: 3");
    EXPECT_EQ(form.PageControl1->currentIndex(), 1);
    EXPECT_EQ(form.PathsLabel->text(), "Copy/Move destination:");
    EXPECT_TRUE(form.CopyList.isEmpty());
    // A search that ran to its end leaves the state at OperationRunning; OperationCancelled
    // appears only in the tests that stop the search early.
    EXPECT_EQ(form.Operations.OperationState, brindle::OperationRunning);
    EXPECT_EQ(cancelDialog(), nullptr) << "the cancel dialog is gone";
    EXPECT_EQ(form.focusWidget(), form.ListView1);

    const int row = form.ListView1Items->rowOfPath(tree.path("docs/a.txt"));
    ASSERT_GE(row, 0);
    const QDateTime written = QDateTime::fromSecsSinceEpoch(1000000000);
    const platform::DateLocale &locale = platform::systemDateLocale();
    // The expected text is built with the same locale and formatter as the window's, and from the
    // local calendar day, so the test holds whatever date format or time zone the machine has.
    const QString day = platform::formatDate(locale.shortDateFormat, *platform::fromQDate(written.date()), locale);
    // Column 3 is the last write and column 2 the last access; the file must show the same day in
    // both.
    EXPECT_EQ(form.ListView1Items->data(form.ListView1Items->index(row, 3)).toString(), day);
    EXPECT_EQ(form.ListView1Items->data(form.ListView1Items->index(row, 2)).toString(), day);
}

TEST_F(SearchTest, WalksSubdirectoriesInOrderAndSearchesNestedListingsAgain)
{
    for (const char *dir : {"top", "top/a", "top/a/deep", "top/b", "top/.hidden"})
        tree.mkdir(dir);
    for (const char *file : {"top/t.txt", "top/a/a.txt", "top/a/deep/d.txt", "top/b/b.txt", "top/.hidden/h.txt"})
        tree.createFile(file);
    list(tree.path("top"));
    list(tree.path("top/a"));
    form.IncludeSubCheckBox->setChecked(true);

    ScriptedMessageBoxes boxes(messageBoxes());
    form.SearchButtonClick();

    // Left unsorted on purpose, because the order of the walk is what this test is about. Six rows
    // come from four files: t.txt, a.txt, d.txt and b.txt under "top", then a.txt and d.txt again
    // for the separately listed "top/a".
    const QList<QByteArray> found = rows();
    ASSERT_EQ(found.size(), 6) << "top's four visible files, then a's two again";
    EXPECT_EQ(found[0], tree.path("top/t.txt"));
    // Each subdirectory complete with its subtree before the next one.
    const qsizetype a = found.indexOf(tree.path("top/a/a.txt"));
    // indexOf finds the first occurrence, which belongs to the walk from "top" and not to the
    // second listing of "top/a".
    const qsizetype deep = found.indexOf(tree.path("top/a/deep/d.txt"));
    const qsizetype b = found.indexOf(tree.path("top/b/b.txt"));
    EXPECT_EQ(deep, a + 1);
    // The file system decides whether "a" or "b" comes first. With "b" first its file is row 1 and
    // a's two follow; with "a" first they take rows 1 and 2 and b's file is row 3. Row 2 would
    // mean that b's file had split a's subtree.
    EXPECT_TRUE(b == 1 || b == 3) << b;
    EXPECT_EQ(found.mid(4), (QList<QByteArray>{tree.path("top/a/a.txt"), tree.path("top/a/deep/d.txt")}));
    EXPECT_FALSE(found.contains(tree.path("top/.hidden/h.txt")));
}

TEST_F(SearchTest, EmptyPatternBecomesAllFilesAndCaptionsTheDialog)
{
    // A name without a dot shows that "*.*" stands for all files and does not demand a dot.
    tree.createFile("README");
    list(tree.path(""));
    form.FileSpecComboBox->clear();
    QString caption;
    // The caption has to be read during the search, since the dialog no longer exists once
    // SearchButtonClick returns.
    atFirstPump([&] {
        if (TCancelDlg *dialog = cancelDialog())
            caption = dialog->windowTitle();
    });
    ScriptedMessageBoxes boxes(messageBoxes());
    form.SearchButtonClick();
    EXPECT_EQ(form.FileSpecComboBox->text(), "*.*");
    EXPECT_EQ(caption, "Searching for *.*");
    EXPECT_EQ(rows(), QList<QByteArray>{tree.path("README")});
}

TEST_F(SearchTest, ReportsNothingFoundWithThePattern)
{
    tree.createFile("a.doc");
    list(tree.path(""));
    // This directory does not exist. It must add no box of its own: the single "Could not find"
    // text below covers both entries.
    list(tree.path("gone"));
    form.FileSpecComboBox->setText("*.pdf");
    form.setStatusText(brindle::StatusPanel::FileCount, " Files: 7");
    ScriptedMessageBoxes boxes(messageBoxes());
    form.SearchButtonClick();
    EXPECT_EQ(boxes.texts(), QStringList{"Could not find *.pdf"});
    EXPECT_EQ(boxes.asked()[0].kind, platform::MessageKind::Information);
    EXPECT_EQ(form.statusText(brindle::StatusPanel::FileCount), " Files: 7") << "a search that lists nothing leaves the count";
}

TEST_F(SearchTest, DateFilterUsesTheChosenTimeAndComparison)
{
    // Comes before the times are computed and lives through the searches, so that the test's
    // midnight and the search's idea of a day use the same zone.
    testsupport::ScopedTimeZone berlin(testsupport::zones::berlin);
    const QDateTime midnight(QDate(2021, 6, 15), QTime(0, 0), Qt::LocalTime);
    // The four files sit on both edges of 15 June: one second before midnight, midnight itself,
    // the day's last second (86399) and the next midnight (86400). An error of one second in the
    // day's limits would move one of them.
    tree.createFile("before.txt", {}, midnight.toSecsSinceEpoch() - 1);
    tree.createFile("start.txt", {}, midnight.toSecsSinceEpoch());
    tree.createFile("end.txt", {}, midnight.toSecsSinceEpoch() + 86399);
    tree.createFile("after.txt", {}, midnight.toSecsSinceEpoch() + 86400);
    list(tree.path(""));
    form.FilterDate = *platform::tryEncodeDate(2021, 6, 15);
    form.FilterColumnComboBox->setCurrentIndex(2); // last write

    // Index into the comparison box with the names expected to pass, in sorted order. The
    // comparison works on whole days: 2 is "after" and leaves out end.txt although it is later
    // than midnight, while 3 is "up to" and lets it in. With -1, nothing selected, no file passes.
    struct Case {
        int comparison;
        QList<QByteArray> names;
    } cases[] = {
        {0, {"after.txt", "before.txt", "end.txt", "start.txt"}},
        {1, {"before.txt"}},
        {2, {"after.txt"}},
        {3, {"before.txt", "end.txt", "start.txt"}},
        {4, {"after.txt", "end.txt", "start.txt"}},
        {5, {"end.txt", "start.txt"}},
        {-1, {}},
    };
    for (const Case &c : cases) {
        form.FilterTypeComboBox->setCurrentIndex(c.comparison);
        // Fresh for each case. The -1 case lists nothing, so the search then reports that it found
        // nothing, and the script takes that box.
        ScriptedMessageBoxes boxes(messageBoxes());
        form.SearchButtonClick();
        QList<QByteArray> found = rows();
        std::sort(found.begin(), found.end());
        QList<QByteArray> expected;
        for (const QByteArray &name : c.names)
            expected.append(tree.path(name));
        EXPECT_EQ(found, expected) << "comparison " << c.comparison;
    }
}

TEST_F(SearchTest, PagePauseAsksAfterEachFullPage)
{
    for (int i = 0; i < 100; ++i)
        tree.createFile("f" + QByteArray::number(i) + ".txt");
    list(tree.path(""));
    form.PagePauseCheckBox->setChecked(true);

    // The answers are used in order: OK after the first full page carries on, Cancel after the
    // second stops the search.
    ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Ok, MessageButton::Cancel});
    form.SearchButtonClick();

    const int page = form.PageRows;
    ASSERT_GT(page, 0);
    // Makes sure files remain after the second page, so that the question comes in the middle of
    // the search. With 20 rows a page, for instance, the search stops at 40 of the 100 files.
    ASSERT_LT(2 * page, 100);
    // Integer division drops a partly visible last row, so a page is the number of rows that can
    // be read without scrolling.
    EXPECT_EQ(page, form.ListView1->viewport()->height() / form.ListView1->sizeHintForRow(0))
        << "the rows per page are the list's whole rows";
    EXPECT_EQ(boxes.texts(), (QStringList{"Continue searching?", "Continue searching?"}));
    EXPECT_EQ(boxes.asked()[0].kind, platform::MessageKind::Confirmation);
    EXPECT_EQ(boxes.asked()[0].buttons, MessageButton::Ok | MessageButton::Cancel);
    EXPECT_EQ(form.ListView1Items->rowCount(), 2 * page) << "the rows so far stay";
    EXPECT_EQ(form.Operations.OperationState, brindle::OperationCancelled);
    EXPECT_EQ(form.statusText(brindle::StatusPanel::FileCount), QString(" Files: %1").arg(2 * page));
}

TEST_F(SearchTest, WithoutPagePauseTheListStillFollowsItsEnd)
{
    for (int i = 0; i < 300; ++i)
        tree.createFile("f" + QByteArray::number(i));
    list(tree.path(""));
    ScriptedMessageBoxes boxes(messageBoxes());
    form.SearchButtonClick();
    EXPECT_TRUE(boxes.asked().isEmpty());
    EXPECT_EQ(form.ListView1Items->rowCount(), 300);
    QScrollBar *bar = form.ListView1->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // The view does not have to sit exactly at the end: it may trail the last rows by up to one
    // page.
    EXPECT_GE(bar->value(), bar->maximum() - form.PageRows);
}

TEST_F(SearchTest, RejectedFilesNeverCompleteAPage)
{
    const QDateTime old(QDate(2000, 1, 1), QTime(12, 0), Qt::LocalTime);
    // Indexes divisible by 3 get the old date, 40 files out of 120; the others are from 2020 and
    // fail the "=" filter. Noon keeps the old files on 1 January in local time.
    for (int i = 0; i < 120; ++i)
        tree.createFile("f" + QByteArray::number(i), {}, i % 3 == 0 ? old.toSecsSinceEpoch() : 1600000000);
    list(tree.path(""));
    form.PagePauseCheckBox->setChecked(true);
    form.FilterTypeComboBox->setCurrentIndex(5); // "="
    form.FilterDate = *platform::tryEncodeDate(2000, 1, 1);
    ScriptedMessageBoxes boxes(messageBoxes()); // every question answered OK
    form.SearchButtonClick();
    EXPECT_EQ(form.ListView1Items->rowCount(), 40);
    // Only listed rows count towards a page. With 20 rows a page that makes 40 / 20 = 2 questions;
    // counting the rejected files too would make 6.
    EXPECT_EQ(boxes.texts().count("Continue searching?"), 40 / form.PageRows);
}

TEST_F(SearchTest, CancelButtonAndEscapeStopTheSearchAtTheNextEntry)
{
    for (int i = 0; i < 50; ++i)
        tree.createFile("f" + QByteArray::number(i));
    list(tree.path(""));
    // Both rounds use the same window, so the second also shows that a cancelled search does not
    // stop the next one from starting.
    for (const bool byEscape : {false, true}) {
        // A failed ASSERT inside the lambda leaves only the lambda, so this flag, set as its last
        // step, tells the test whether the click really took place.
        bool clicked = false;
        atFirstPump([&] {
            TCancelDlg *dialog = cancelDialog();
            ASSERT_NE(dialog, nullptr);
            if (byEscape)
                QTest::keyClick(dialog->Button1, Qt::Key_Escape);
            else
                dialog->Button1->click();
            clicked = true;
        });
        ScriptedMessageBoxes boxes(messageBoxes());
        form.SearchButtonClick();
        EXPECT_TRUE(clicked);
        EXPECT_EQ(form.ListView1Items->rowCount(), 0) << (byEscape ? "Escape" : "Cancel");
        EXPECT_EQ(form.Operations.OperationState, brindle::OperationCancelled);
        EXPECT_EQ(boxes.texts(), QStringList{"Could not find *.*"}) << "a cancelled search that found nothing says so";
        EXPECT_EQ(cancelDialog(), nullptr);
    }
}

TEST_F(SearchTest, CancelKeepsTheRowsFoundSoFar)
{
    for (int i = 0; i < 50; ++i)
        tree.createFile("f" + QByteArray::number(i));
    list(tree.path(""));
    // The dialog's pump uses up the count of 10 and each entry's pump takes one more, so the click
    // lands at the tenth entry. Nine entries are already listed by then and the tenth is dropped.
    atFirstPump([&] { cancelDialog()->Button1->click(); }, 10);
    ScriptedMessageBoxes boxes(messageBoxes());
    form.SearchButtonClick();
    EXPECT_EQ(form.ListView1Items->rowCount(), 9) << "the entry after the click is not handled";
    EXPECT_EQ(form.statusText(brindle::StatusPanel::FileCount), " Files: 9");
    EXPECT_TRUE(boxes.asked().isEmpty());
}

TEST_F(SearchTest, NoSecondSearchStartsInsideTheFirst)
{
    for (int i = 0; i < 20; ++i)
        tree.createFile("f" + QByteArray::number(i));
    list(tree.path(""));
    // -1 cannot be a row count, so a nested action that never ran is told apart from one that saw
    // no rows.
    int nestedRows = -1;
    atFirstPump([&] {
        form.SearchButtonClick();
        // Brings rows the model still holds back into its count, so that zero really means none
        // were added.
        form.ListView1Items->flush();
        nestedRows = form.ListView1Items->rowCount();
    });
    ScriptedMessageBoxes boxes(messageBoxes());
    form.SearchButtonClick();
    EXPECT_EQ(nestedRows, 0) << "the nested click did nothing";
    EXPECT_EQ(form.ListView1Items->rowCount(), 20);
    EXPECT_TRUE(boxes.asked().isEmpty());
}

TEST_F(SearchTest, ClosingTheWindowStopsTheSearchQuietly)
{
    for (int i = 0; i < 20; ++i)
        tree.createFile("f" + QByteArray::number(i));
    list(tree.path(""));
    form.setStatusText(brindle::StatusPanel::Activity, "before");
    // close() ends the search but leaves the form object alive, which is why its state can still
    // be read afterwards.
    atFirstPump([&] { form.close(); });
    ScriptedMessageBoxes boxes(messageBoxes());
    form.SearchButtonClick();
    EXPECT_TRUE(form.Operations.terminating);
    form.ListView1Items->flush();
    EXPECT_EQ(form.ListView1Items->rowCount(), 0);
    EXPECT_TRUE(boxes.asked().isEmpty()) << "nobody is left to tell";
    EXPECT_EQ(cancelDialog(), nullptr);
}

TEST_F(SearchTest, CancelWhileAFolderDoesNotAnswerEndsTheSearchAtOnce)
{
    // "well" is listed before "stuck", so in the first round its row is already there when the
    // search gets stuck.
    tree.mkdir("well");
    tree.mkdir("stuck");
    tree.createFile("well/found.txt");
    tree.createFile("stuck/never.txt");
    // After rows, the rows stay; with none, the search says it found nothing, as any cancelled one.
    for (const bool withRows : {true, false}) {
        form.ListBox1->clear();
        if (withRows)
            list(tree.path("well"));
        list(tree.path("stuck"));
        StuckCalls stuck("/stuck/");
        const auto cancel = stuck.whenHeld([] { cancelDialog()->Button1->click(); });
        ScriptedMessageBoxes boxes(messageBoxes());
        form.SearchButtonClick();
        // The call is still held when the search has returned, which shows that cancelling gave up
        // on the read and did not wait for its answer.
        EXPECT_EQ(stuck.held(), 1) << "the search did not wait for the folder";
        EXPECT_EQ(form.Operations.OperationState, brindle::OperationCancelled);
        EXPECT_EQ(cancelDialog(), nullptr);
        EXPECT_EQ(form.statusText(brindle::StatusPanel::Activity), "");
        if (withRows) {
            EXPECT_EQ(rows(), QList<QByteArray>{tree.path("well/found.txt")});
            EXPECT_TRUE(boxes.asked().isEmpty());
        } else {
            EXPECT_EQ(form.ListView1Items->rowCount(), 0);
            EXPECT_EQ(boxes.texts(), QStringList{"Could not find *.*"});
        }
    }
}

TEST_F(SearchTest, ClosingTheWindowWhileAFolderDoesNotAnswerEndsTheSearchQuietly)
{
    // Here the unanswering folder is reached by the walk into subdirectories and not as an entry
    // of the directory list.
    tree.mkdir("stuck");
    tree.mkdir("stuck/deeper");
    tree.createFile("top.txt");
    list(tree.path(""));
    form.IncludeSubCheckBox->setChecked(true);
    StuckCalls stuck("/stuck/");
    const auto close = stuck.whenHeld([&] { form.close(); });
    ScriptedMessageBoxes boxes(messageBoxes());
    form.SearchButtonClick();
    EXPECT_EQ(stuck.held(), 1);
    EXPECT_TRUE(form.Operations.terminating);
    EXPECT_TRUE(boxes.asked().isEmpty());
    EXPECT_EQ(cancelDialog(), nullptr);
}

TEST_F(SearchTest, TheProgramExitsWhileAFolderNeverAnswers)
{
    // In this style the child process runs the test binary again from its start and does not just
    // fork, which matters in a program that has threads running. The lines before EXPECT_EXIT are
    // therefore run in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    tree.mkdir("stuck");
    list(tree.path("stuck"));
    // The search ends and the event loop returns while the read still waits: nothing joins it.
    EXPECT_EXIT(
        {
            StuckCalls stuck("/stuck/");
            const auto close = stuck.whenHeld([&] { form.close(); });
            QTimer::singleShot(0, &form, [&] {
                // Started from a timer so that the search runs inside exec():
                // QCoreApplication::exit has an effect only on a loop that is already running.
                form.SearchButtonClick();
                // Code 0 needs two things: the search came back, and its read was still held at
                // that moment. The std::exit below does not unwind the stack, so `stuck` is not
                // destroyed first.
                QCoreApplication::exit(stuck.held() == 1 ? 0 : 1);
            });
            const int code = QCoreApplication::exec();
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SearchTest, DirectoryListShrinkingDuringTheSearchEndsItsLoop)
{
    tree.mkdir("one");
    tree.mkdir("two");
    tree.createFile("one/1");
    tree.createFile("two/2");
    list(tree.path("one"));
    list(tree.path("two"));
    // Emptying the list leaves the loop no second entry to go to, while the folder already being
    // read is still finished, which gives one row.
    atFirstPump([&] { form.ListBox1->clear(); }, 1); // while "one" is being listed
    ScriptedMessageBoxes boxes(messageBoxes());
    form.SearchButtonClick();
    EXPECT_EQ(rows(), QList<QByteArray>{tree.path("one/1")});
}

TEST_F(SearchTest, RowsKeepNamesThatAreNotText)
{
    // The byte E9 alone is not valid UTF-8, and a line break is allowed in a POSIX file name. Both
    // names must come back byte for byte.
    tree.createFile("caf\xe9.txt");
    tree.createFile("two\nlines.txt");
    list(tree.path(""));
    ScriptedMessageBoxes boxes(messageBoxes());
    form.SearchButtonClick();
    QList<QByteArray> found = rows();
    std::sort(found.begin(), found.end());
    QList<QByteArray> expected = {tree.path("caf\xe9.txt"), tree.path("two\nlines.txt")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST_F(SearchTest, ResultListIsAReportViewOverTheRows)
{
    EXPECT_EQ(form.ListView1->model(), form.ListView1Items);
    EXPECT_EQ(form.ListView1->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(form.ListView1->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(form.ListView1->tabKeyNavigation()) << "Tab leaves the list";
    EXPECT_NE(form.ListView1->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The order matters beyond the captions: the date checks in these tests address last access as
    // column 2 and last write as column 3.
    const QStringList captions = {"Name", "Creation", "Last Access", "Last Write"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(form.ListView1Items->headerData(c, Qt::Horizontal).toString(), captions[c]);
    // Equal colours keep the selection looking the same when the focus moves to another window.
    const QPalette palette = form.ListView1->palette();
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
              palette.color(QPalette::Active, QPalette::Highlight));
}
