/*
 * Covers the cancel dialog, the operation that owns it and the pump that keeps events running
 * during long work. The dialog and its operation talk through a shared state integer: starting
 * sets it to OperationRunning, and a request to stop sets it to OperationCancelled without closing
 * the dialog. The tests drive real widgets, so they need a running QApplication.
 */
#include "brindle/forms/cancel_dlg.h"
#include "brindle/operations/long_operation.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <chrono>

#include <gtest/gtest.h>

using namespace brindle;

// The state variable is passed by reference and must outlive the dialog, which is why it is
// declared first.
TEST(CancelDlg, LooksAsItsTableGivesIt)
{
    QWidget owner;
    qint32 state = 0;
    TCancelDlg dialog(&owner, state);
    EXPECT_EQ(state, OperationRunning) << "creating the dialog starts the operation";
    EXPECT_EQ(dialog.objectName(), "CancelDlg");
    EXPECT_EQ(dialog.size(), QSize(233, 57));
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    ASSERT_NE(dialog.Button1, nullptr);
    EXPECT_EQ(dialog.Button1->text(), "Cancel");
    EXPECT_EQ(dialog.Button1->geometry(), QRect(79, 16, 75, 25));
    const QRect screen = owner.screen()->availableGeometry();
    EXPECT_EQ(dialog.geometry().center(), screen.center());
}

TEST(CancelDlg, EscapeAndCancelAskForTheStopAndTheDialogStays)
{
    QWidget owner;
    qint32 state = 0;
    TCancelDlg dialog(&owner, state);
    dialog.show();
    dialog.Button1->setFocus();

    // An ordinary key must leave the state alone, so the change after Escape comes from that key.
    QTest::keyClick(dialog.Button1, Qt::Key_A);
    EXPECT_EQ(state, OperationRunning);
    QTest::keyClick(dialog.Button1, Qt::Key_Escape);
    EXPECT_EQ(state, OperationCancelled) << "the dialog sees the key before its button";
    EXPECT_TRUE(dialog.isVisible());

    // The state is put back before each further way of cancelling; otherwise the previous request
    // would satisfy the next check.
    state = OperationRunning;
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(state, OperationCancelled);
    EXPECT_TRUE(dialog.isVisible());

    state = OperationRunning;
    dialog.Button1->click();
    EXPECT_EQ(state, OperationCancelled);
    EXPECT_TRUE(dialog.isVisible());

    state = OperationRunning;
    dialog.close();
    EXPECT_EQ(state, OperationCancelled) << "a close from the frame is a request to stop";
    EXPECT_TRUE(dialog.isVisible());
}

TEST(LongOperation, OneAtATimeWithItsDialogForItsLifetime)
{
    QWidget owner;
    LongOperationState state;
    // QPointer becomes null when the dialog is destroyed, which lets the checks after the block
    // see that it is gone.
    QPointer<TCancelDlg> dialog;
    {
        auto operation = LongOperation::begin(&owner, state, "Searching for *.txt");
        ASSERT_TRUE(operation);
        // The dialog is found through the owner, so it has to be a child of that widget.
        dialog = owner.findChild<TCancelDlg *>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Searching for *.txt");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(state.OperationState, OperationRunning);
        EXPECT_TRUE(state.running);

        // A marker value set by hand: if the refused begin wrote to the state, the 7 would be
        // lost.
        state.OperationState = 7;
        EXPECT_FALSE(LongOperation::begin(&owner, state, "Deleting"));
        EXPECT_EQ(state.OperationState, 7) << "a refused operation changes nothing";
        EXPECT_EQ(owner.findChildren<TCancelDlg *>().size(), 1);
        // The marker is replaced so that shouldStop starts from a running operation.
        state.OperationState = OperationRunning;

        EXPECT_FALSE(operation->shouldStop());
        dialog->Button1->click();
        EXPECT_TRUE(operation->shouldStop());
        EXPECT_TRUE(dialog) << "the dialog stays until the operation ends";
    }
    // Leaving the block destroyed the operation, and the dialog went with it.
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(state.running);
    EXPECT_EQ(state.OperationState, OperationCancelled) << "the state is never set back";

    // The state still says cancelled from the first operation, so begin has to reset it or the new
    // one would stop at once.
    auto next = LongOperation::begin(&owner, state, "Copying");
    ASSERT_TRUE(next);
    EXPECT_EQ(state.OperationState, OperationRunning);
    EXPECT_FALSE(next->stopRequested());
    // Termination alone asks for a stop, although OperationState still says running.
    state.terminating = true;
    EXPECT_TRUE(next->stopRequested());
}

TEST(EventPump, RunsPendingEventsOnlyOnceTheIntervalHasPassedOrAtEveryPollWhenAsked)
{
    QObject context;
    int ran = 0;
    // A queued call runs only when events are processed, so `ran` counts the posted calls that a
    // pump has delivered.
    const auto post = [&] { QMetaObject::invokeMethod(&context, [&] { ++ran; }, Qt::QueuedConnection); };

    EventPump rare(brindle::PumpPolicy::WhenDue, std::chrono::hours(1));
    post();
    EXPECT_FALSE(rare.pumpIfDue());
    EXPECT_EQ(ran, 0) << "a poll before the interval only reads the clock";
    // pumpNow does not wait for the interval, so the call posted above is delivered here.
    rare.pumpNow();
    EXPECT_EQ(ran, 1);

    // With an interval of zero, the very first poll is already due.
    EventPump always(brindle::PumpPolicy::WhenDue, std::chrono::milliseconds(0));
    post();
    EXPECT_TRUE(always.pumpIfDue());
    EXPECT_EQ(ran, 2);

    EventPump everyPoll(brindle::PumpPolicy::EveryPoll, std::chrono::hours(1));
    post();
    EXPECT_TRUE(everyPoll.pumpIfDue()) << "every poll pumps, whatever the clock says";
    EXPECT_EQ(ran, 3);

    // A file walk asks for a longer interval once it begins: from then on the pump waits for it,
    // and so does a run of file calls that ends when events are due.
    EventPump lengthened(brindle::PumpPolicy::WhenDue, std::chrono::milliseconds(0));
    // The new interval takes effect at once: the pump was due under the old one, yet the next poll
    // does nothing.
    lengthened.setInterval(std::chrono::hours(1));
    post();
    EXPECT_FALSE(lengthened.pumpIfDue());
    // The minute short of an hour leaves room for the time that passes between setting the
    // interval and this check.
    EXPECT_GT(lengthened.dueAt(), std::chrono::steady_clock::now() + std::chrono::minutes(59));
    // The last posted call is still queued; it is discarded when `context` is destroyed.
    EXPECT_EQ(ran, 3);
}
