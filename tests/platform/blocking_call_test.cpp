#include "platform/blocking_call.h"
#include "support/stuck_calls.h"

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>
#include <stdexcept>

using platform::BlockingCall;

TEST(BlockingCall, HandsBackTheResultOrTheErrorOfTheCall)
{
    EXPECT_EQ(BlockingCall("/x", [] { return 6 * 7; }).await([] { return false; }), 42);

    BlockingCall failing("/x", []() -> int { throw std::runtime_error("no medium"); });
    ASSERT_TRUE(failing.waitFor(std::chrono::seconds(10)));
    EXPECT_THROW(failing.take(), std::runtime_error);
}

TEST(BlockingCall, AStopAbandonsACallThatDoesNotReturnAndOthersStillRun)
{
    StuckCalls stuck;
    std::atomic<bool> ran{false};
    int polls = 0;
    const std::optional<int> result = BlockingCall("stuck/dir", [&] {
                                          ran = true;
                                          return 1;
                                      }).await([&] { return ++polls == 3; });
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(polls, 3);

    // The stuck worker is left alone; the next call gets a worker of its own.
    EXPECT_EQ(BlockingCall("/free", [] { return 2; }).await([] { return false; }), 2);

    // Once the file system answers, the abandoned call is dropped before it starts.
    stuck.release();
    EXPECT_EQ(BlockingCall("/later", [] { return 3; }).await([] { return false; }), 3);
    EXPECT_FALSE(ran) << "an abandoned call that had not started never runs";
}

TEST(BlockingCall, ACallLeftUnwaitedIsAbandonedWhenItsHandleGoes)
{
    StuckCalls stuck;
    std::atomic<bool> ran{false};
    {
        BlockingCall call("stuck/file", [&] {
            ran = true;
            return true;
        });
        EXPECT_FALSE(call.waitFor(std::chrono::milliseconds(20)));
    }
    stuck.release();
    EXPECT_EQ(BlockingCall("/after", [] { return 1; }).await([] { return false; }), 1);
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
            std::move(subjects),
            [this](const QByteArray &subject) {
                std::lock_guard lock(mutex);
                made.push_back(subject);
                return subject;
            },
            [](const QByteArray &result) { return result == "fail"; }, {.until = until, .stop = stop});
    }
};

} // namespace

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
    // The poll may run events: the call under way finishes, no later one begins.
    StuckCalls stuck;
    RecordedRun run;
    int polls = 0;
    const auto release = [&] {
        if (++polls == 2)
            stuck.release();
        return false;
    };
    EXPECT_EQ(run.run({"a", "stuck", "c"}, std::chrono::steady_clock::now() + Later, release),
              std::vector<QByteArray>({"a", "stuck"}));
    EXPECT_EQ(run.made, std::vector<QByteArray>({"a", "stuck"}));
}

TEST(BlockingRun, AStopGivesTheCallsThatReturnedAndAbandonsTheRest)
{
    StuckCalls stuck;
    RecordedRun run;
    EXPECT_EQ(run.run({"a", "stuck", "c"}, std::chrono::steady_clock::now() + Later, [] { return true; }),
              std::vector<QByteArray>({"a"}));
    stuck.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stuck.held() == 0; }));
    EXPECT_EQ(BlockingCall("/after", [] { return 1; }).await([] { return false; }), 1);
    std::lock_guard lock(run.mutex);
    EXPECT_EQ(run.made, std::vector<QByteArray>({"a"})) << "a call held until after the stop never runs";
}

TEST(BlockingRun, ACallGivenUpMidwayIsToldAndGetsItsGraceToTidyUp)
{
    std::atomic<bool> tidied{false};
    const auto results = platform::awaitRun(
        std::vector<QByteArray>{"big"},
        [&](const QByteArray &, const std::function<bool()> &goOn) {
            while (goOn()) // one slice after another, until the run is given up
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            tidied = true;
            return false;
        },
        [](bool) { return false; },
        {.stop = [] { return true; }, .graceAfterStop = [] { return std::chrono::milliseconds(10'000); }});
    EXPECT_TRUE(tidied) << "the wait lasted until the call had tidied up";
    EXPECT_EQ(results, std::vector<bool>({false})) << "what the call said once it had stopped";
}
