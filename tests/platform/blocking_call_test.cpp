#include "platform/blocking_call.h"
#include "support/stuck_calls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>
#include <stdexcept>

using platform::BlockingCall;

TEST(BlockingCall, HandsBackTheResultOrTheErrorOfTheCall)
{
    EXPECT_EQ(BlockingCall(testCalls(), "/x", [] { return 6 * 7; }).await([] { return false; }), 42);

    BlockingCall failing(testCalls(), "/x", []() -> int { throw std::runtime_error("no medium"); });
    ASSERT_TRUE(failing.waitFor(std::chrono::seconds(10)));
    EXPECT_THROW(failing.take(), std::runtime_error);
}

TEST(BlockingCall, AStopAbandonsACallThatDoesNotReturnAndOthersStillRun)
{
    StuckCalls stuck;
    std::atomic<bool> ran{false};
    int polls = 0;
    // Each poll posts an event, which wakes the wait to poll again.
    const std::optional<int> result = BlockingCall(testCalls(), "stuck/dir", [&] {
                                          ran = true;
                                          return 1;
                                      }).await([&] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        return ++polls == 3;
    });
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(polls, 3);

    // The stuck worker is left alone; the next call gets a worker of its own.
    EXPECT_EQ(BlockingCall(testCalls(), "/free", [] { return 2; }).await([] { return false; }), 2);

    // Once the file system answers, the abandoned call is dropped before it starts.
    stuck.release();
    EXPECT_EQ(BlockingCall(testCalls(), "/later", [] { return 3; }).await([] { return false; }), 3);
    EXPECT_FALSE(ran) << "an abandoned call that had not started never runs";
}

TEST(BlockingCall, ACallThatReturnsWhileTheStopTestRunsEventsEndsTheWait)
{
    // The stop test runs events (a walk pumps in it), and the call returns meanwhile: those
    // events take the wake-up the call sent, so the wait must not sleep for another.
    std::atomic<bool> release{false};
    BlockingCall call(testCalls(), "/x", [&] {
        while (!release)
            std::this_thread::yield();
        return 1;
    });
    bool sleptAfterTheCall = false;
    const std::optional<int> result = call.await(
        [&] {
            release = true;
            while (!call.isDone())
                std::this_thread::yield();
            QCoreApplication::processEvents();
            return false;
        },
        [&] { sleptAfterTheCall = call.isDone(); });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(sleptAfterTheCall) << "nothing would wake that sleep";
}

TEST(BlockingCall, ACallLeftUnwaitedIsAbandonedWhenItsHandleGoes)
{
    StuckCalls stuck;
    std::atomic<bool> ran{false};
    {
        BlockingCall call(testCalls(), "stuck/file", [&] {
            ran = true;
            return true;
        });
        EXPECT_FALSE(call.waitFor(std::chrono::milliseconds(20)));
    }
    stuck.release();
    EXPECT_EQ(BlockingCall(testCalls(), "/after", [] { return 1; }).await([] { return false; }), 1);
    EXPECT_FALSE(ran);
}

namespace {

constexpr auto Later = std::chrono::hours(1);

// Runs one call a subject, each recording its subject and giving it back; "fail" ends the run.
struct RecordedRun {
    std::vector<QByteArray> made;
    std::mutex mutex;

    std::vector<QByteArray> run(std::vector<QByteArray> subjects, std::chrono::steady_clock::time_point until,
                                const std::function<bool()> &stop = [] { return false; })
    {
        return platform::awaitRun(
            testCalls(), std::move(subjects),
            [this](const QByteArray &subject) {
                std::lock_guard lock(mutex);
                made.push_back(subject);
                return subject;
            },
            [](const QByteArray &result) { return result == "fail"; }, {.until = until, .stop = stop});
    }
};

} // namespace

TEST(BlockingRun, BackgroundRunsLeaveTheProcessorToTheThreadThatStartsThem)
{
    const auto niceness = [] {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
        return errno ? -100 : nice;
    };
    const int own = niceness();
    ASSERT_NE(own, -100);
    for (const auto &[priority, lower] : {std::pair(platform::CallPriority::Normal, false),
                                          std::pair(platform::CallPriority::Background, true)}) {
        std::promise<int> seen;
        platform::startBlockingRun(testCalls(), "/x", [&] { seen.set_value(niceness()); }, priority);
        const int worker = seen.get_future().get();
        if (lower)
            EXPECT_GT(worker, std::min(own, 18));
        else
            EXPECT_EQ(worker, own);
    }
}

TEST(BlockingRun, MakesTheCallsInOrderUntilOneEndsTheRunOrTheTimeIsUp)
{
    struct Case {
        const char *name;
        std::vector<QByteArray> subjects;
        std::chrono::steady_clock::duration until;
        std::vector<QByteArray> made;
    } cases[] = {
        {"all", {"a", "b", "c"}, Later, {"a", "b", "c"}},
        {"ends after a failure", {"a", "fail", "c"}, Later, {"a", "fail"}},
        {"time is up: the first call only", {"a", "b", "c"}, -Later, {"a"}},
        {"nothing", {}, Later, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordedRun run;
        EXPECT_EQ(run.run(c.subjects, std::chrono::steady_clock::now() + c.until), c.made);
        EXPECT_EQ(run.made, c.made);
    }
}

TEST(BlockingRun, NoCallBeginsOnceTheWaitingThreadHasPolled)
{
    // The poll may run events: the call under way finishes, no later one begins. The first
    // call is made however late the worker starts.
    StuckCalls stuck;
    RecordedRun run;
    int polls = 0;
    const auto release = [&] {
        ++polls;
        if (stuck.held() > 0)
            stuck.release();
        return false;
    };
    EXPECT_EQ(run.run({"stuck", "b", "c"}, std::chrono::steady_clock::now() + Later, release),
              std::vector<QByteArray>({"stuck"}));
    EXPECT_EQ(run.made, std::vector<QByteArray>({"stuck"}));
    EXPECT_GT(polls, 0);
}

TEST(BlockingRun, TheFirstCallIsMadeWhenTheWaitingThreadPolledBeforeTheWorkerBegan)
{
    // The worker is held before its first call until the waiting thread has polled (stopping
    // the claims): the first call is still made, the others not.
    StuckCalls stuck("first");
    RecordedRun run;
    const auto release = [&] {
        if (stuck.held() > 0)
            stuck.release();
        return false;
    };
    EXPECT_EQ(run.run({"first", "b"}, std::chrono::steady_clock::now() + Later, release),
              std::vector<QByteArray>({"first"}));
}

TEST(BlockingRun, AStopGivesTheCallsThatReturnedAndAbandonsTheRest)
{
    StuckCalls stuck;
    RecordedRun run;
    EXPECT_EQ(run.run({"a", "stuck", "c"}, std::chrono::steady_clock::now() + Later, [&] { return stuck.held() > 0; }),
              std::vector<QByteArray>({"a"}));
    stuck.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stuck.held() == 0; }));
    EXPECT_EQ(BlockingCall(testCalls(), "/after", [] { return 1; }).await([] { return false; }), 1);
    std::lock_guard lock(run.mutex);
    EXPECT_EQ(run.made, std::vector<QByteArray>({"a"})) << "a call held until after the stop never runs";
}

TEST(BlockingRun, ACallGivenUpMidwayIsToldAndGetsItsGraceToTidyUp)
{
    std::atomic<bool> tidied{false}, started{false};
    const auto results = platform::awaitRun(
        testCalls(), std::vector<QByteArray>{"big"},
        [&](const QByteArray &, const std::function<bool()> &goOn) {
            started = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
            while (goOn()) // one slice after another, until the run is given up
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            tidied = true;
            return false;
        },
        [](bool) { return false; },
        {.stop = [&] { return started.load(); }, .graceAfterStop = [] { return std::chrono::milliseconds(10'000); }});
    EXPECT_TRUE(tidied) << "the wait lasted until the call had tidied up";
    EXPECT_EQ(results, std::vector<bool>({false})) << "what the call said once it had stopped";
}

namespace {

std::chrono::microseconds processorTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

} // namespace

TEST(BlockingCall, WaitingForACallThatNeverAnswersTakesNoProcessorTime)
{
    // Five seconds over a file system that does not answer, ended by an event as a click on
    // Cancel would end it: the wait sleeps, it does not poll.
    StuckCalls stuck;
    bool cancelled = false;
    QTimer::singleShot(std::chrono::seconds(5), [&] { cancelled = true; });
    const auto before = processorTime();
    const std::optional<int> result = BlockingCall(testCalls(), "stuck/dir", [] { return 1; }).await([&] { return cancelled; });
    const auto used = processorTime() - before;
    EXPECT_FALSE(result.has_value());
    std::printf("processor time of a 5 s wait: %.1f ms\n", double(used.count()) / 1000);
    EXPECT_LT(used, std::chrono::milliseconds(50)) << "under 1% of a core over 5 s";
}
