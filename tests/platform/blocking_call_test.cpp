#include "platform/blocking_call.h"
#include "support/stuck_calls.h"

#include <gtest/gtest.h>

#include <atomic>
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
