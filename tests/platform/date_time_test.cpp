/*
 * Checks that dates and times turn into day-count doubles and back, and that DOS and Unix file
 * times are read correctly. The date cases run each value both ways, so encoding and decoding must
 * agree on day 0.
 */
#include "platform/time/date_time.h"
#include "platform/fs/file_time.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(DateTime, EncodesDaysFromTheEpoch)
{
    struct Case { int y, m, d; double value; } cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1899, 12, 29, -1},
        {2000, 1, 1, 36526}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto &c : cases) {
        const auto v = tryEncodeDate(c.y, c.m, c.d);
        ASSERT_TRUE(v) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(*v, c.value) << c.y << "-" << c.m << "-" << c.d;
        const auto back = tryDecodeDate(c.value);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->year, c.y);
        EXPECT_EQ(back->month, c.m);
        EXPECT_EQ(back->day, c.d);
    }
}

TEST(DateTime, RejectsDatesOutsideTheCalendar)
{
    EXPECT_FALSE(tryEncodeDate(1900, 2, 29));
    EXPECT_TRUE(tryEncodeDate(2000, 2, 29));
    EXPECT_FALSE(tryEncodeDate(0, 12, 31));
    EXPECT_FALSE(tryEncodeDate(10000, 1, 1));
    EXPECT_FALSE(tryEncodeDate(2024, 13, 1));
    // Day -693593 is 1 January of year 1, so the day before it has no date.
    EXPECT_FALSE(tryDecodeDate(-693594));
}

TEST(DateTime, TimeOfDayBeforeTheEpochCountsForwardFromMidnight)
{
    const auto v = tryEncodeDateTime({1899, 12, 29}, {6, 0, 0, 0});
    ASSERT_TRUE(v);
    // The whole part counts days and the fraction's size is the time of day: day -1 with 6/24
    // gives -1.25. Flooring would read it as day -2 at 18:00.
    EXPECT_DOUBLE_EQ(*v, -1.25);
    const TimeParts t = decodeTime(-1.25);
    EXPECT_EQ(t.hour, 6);
    EXPECT_EQ(t.minute, 0);
}

TEST(FileTime, DosFormRoundTripsToTwoSeconds)
{
    // The high word holds the date and the low word the time, with seconds halved: 29 comes back
    // as 58.
    const auto local = dosDateTimeToLocal((quint32(2026 - 1980) << 9 | 7u << 5 | 14u) << 16
                                          | (13u << 11 | 45u << 5 | 29u));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->date.year, 2026);
    EXPECT_EQ(local->date.month, 7);
    EXPECT_EQ(local->date.day, 14);
    EXPECT_EQ(local->time.hour, 13);
    EXPECT_EQ(local->time.minute, 45);
    EXPECT_EQ(local->time.second, 58);
    EXPECT_FALSE(dosDateTimeToLocal(0));
}

TEST(FileTime, BirthAtTheUnixEpochMeansNoneRecorded)
{
    EXPECT_EQ(birthTimeFromUnix(0, 0), FileTime(0));
    // One nanosecond is enough to make it a real time.
    EXPECT_EQ(birthTimeFromUnix(0, 1), fileTimeFromUnix(0, 1));
    EXPECT_EQ(birthTimeFromUnix(1700000000, 0), fileTimeFromUnix(1700000000, 0));
}
