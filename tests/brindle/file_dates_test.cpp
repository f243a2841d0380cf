/*
 * Checks how a file's stored times become local dates, and how those dates fare against a day
 * filter. FileTime or DOS values are converted to DateTime numbers, whose whole part is the day
 * and whose fraction is the time of day, and passesDateFilter compares one column of them by a
 * numeric code. The last test holds LocalTimeConverter, which remembers hours between calls, to
 * the results of the plain function. Conversions depend on the zone in force, so a test that needs
 * a certain zone sets it before making its values.
 */
#include "brindle/logic/file_dates.h"

#include "support/temp_env.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

using namespace brindle;
using platform::DateTime;

namespace {

platform::FileTime fileTimeAtLocal(const QDate &date, const QTime &time)
{
    const qint64 ms = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    return platform::fileTimeFromUnix(ms / 1000, (ms % 1000) * 1000000);
}

DateTime day(int y, int m, int d)
{
    return *platform::tryEncodeDate(y, m, d);
}

platform::DosDateTime dos(int y, int mo, int d, int h, int mi, int s)
{
    // The date fills the high 16 bits and the time the low 16. Years count from 1980 and seconds
    // are stored halved, so 2001 packs as 21 and 7 seconds as 3.
    return quint32((y - 1980) << 9 | mo << 5 | d) << 16 | quint32(h << 11 | mi << 5 | s / 2);
}

} // namespace

TEST(LocalFileDateTime, GivesTheLocalMomentWithMilliseconds)
{
    testsupport::ScopedTimeZone berlin(testsupport::zones::berlin);
    // A July file read in winter keeps its summer offset: 22:30 UTC is 00:30 the next day.
    const qint64 utc = QDateTime(QDate(2023, 7, 14), QTime(22, 30, 0, 250), QTimeZone::utc()).toSecsSinceEpoch();
    const DateTime value = LocalFileDateTime(platform::fileTimeFromUnix(utc, 250000000), 0);
    EXPECT_EQ(std::trunc(value), day(2023, 7, 15));
    const auto time = platform::decodeTime(value);
    EXPECT_EQ(time.hour, 0);
    EXPECT_EQ(time.minute, 30);
    EXPECT_EQ(time.millisecond, 250);
}

TEST(LocalFileDateTime, FallsBackToTheDosLastWriteForAZeroTime)
{
    const DateTime value = LocalFileDateTime(0, dos(2001, 2, 3, 4, 5, 7));
    // The 7 seconds passed in come back as 6, since the halving dropped the odd one.
    EXPECT_DOUBLE_EQ(value, *platform::tryEncodeDateTime({2001, 2, 3}, {4, 5, 6, 0}));
    // No DOS form (before 1980 or after 2107, or nothing at all): no date.
    EXPECT_TRUE(std::isnan(LocalFileDateTime(0, 0)));

    platform::DirEntry entry;
    entry.lastAccessTime = fileTimeAtLocal(QDate(2010, 5, 6), QTime(7, 8));
    entry.lastWriteTime = fileTimeAtLocal(QDate(2009, 1, 1), QTime(12, 0));
    entry.dosLastWrite = dos(2009, 1, 1, 12, 0, 0);
    const FileDates dates = brindle::LocalTimeConverter().localFileDates(entry);
    EXPECT_EQ(std::trunc(dates[0]), day(2009, 1, 1)) << "creation unknown: last write stands in";
    EXPECT_EQ(std::trunc(dates[1]), day(2010, 5, 6));
    EXPECT_EQ(std::trunc(dates[2]), day(2009, 1, 1));
}

TEST(DateFilter, ComparesTheDayAtItsBoundaries)
{
    testsupport::ScopedTimeZone berlin(testsupport::zones::berlin);
    // 00:00 on this day is still UTC+1, but 23:59:59.999 is UTC+2. Under the earlier offset the
    // start of 1 April, 22:00 UTC, would read as 23:00 on 31 March and match the filter.
    const DateTime filter = day(2024, 3, 31); // the day clocks go forward
    const DateTime dayBeforeEnd = LocalFileDateTime(fileTimeAtLocal(QDate(2024, 3, 30), QTime(23, 59, 59, 999)), 0);
    const DateTime dayStart = LocalFileDateTime(fileTimeAtLocal(QDate(2024, 3, 31), QTime(0, 0)), 0);
    const DateTime dayEnd = LocalFileDateTime(fileTimeAtLocal(QDate(2024, 3, 31), QTime(23, 59, 59, 999)), 0);
    const DateTime nextStart = LocalFileDateTime(fileTimeAtLocal(QDate(2024, 4, 1), QTime(0, 0)), 0);
    const DateTime none = std::nan("");

    // The values 0 to 5 are the codes passesDateFilter takes, so their order matters; the table
    // also tries -1 and 6, just outside them.
    enum { All, Less, Greater, LessEq, GreaterEq, Equal };
    struct Case {
        const char *name;
        DateTime value;
        int comparison;
        bool passes;
    } cases[] = {
        {"= at midnight", dayStart, Equal, true},
        {"= one tick before the next midnight", dayEnd, Equal, true},
        {"= the day before", dayBeforeEnd, Equal, false},
        {"= the next day", nextStart, Equal, false},
        {"< the day before", dayBeforeEnd, Less, true},
        {"< the day itself", dayStart, Less, false},
        {"<= the day itself, late", dayEnd, LessEq, true},
        {"<= the next day", nextStart, LessEq, false},
        {"> the day itself, late", dayEnd, Greater, false},
        {"> the next day", nextStart, Greater, true},
        {">= the day itself", dayStart, GreaterEq, true},
        {">= the day before", dayBeforeEnd, GreaterEq, false},
        {"All, any date", dayBeforeEnd, All, true},
        {"All, no date", none, All, true},
        {"no date fails =", none, Equal, false},
        {"no date fails <", none, Less, false},
        {"no date fails >=", none, GreaterEq, false},
        {"no comparison selected", dayStart, -1, false},
        {"out of the list", dayStart, 6, false},
    };
    for (const Case &c : cases) {
        for (int column = 0; column < 3; ++column) {
            // The other two columns hold no date, so reading the wrong one would break the passing
            // cases other than All.
            FileDates dates{std::nan(""), std::nan(""), std::nan("")};
            dates[std::size_t(column)] = c.value;
            EXPECT_EQ(passesDateFilter(dates, column, c.comparison, filter), c.passes)
                << c.name << ", column " << column;
        }
    }
}

TEST(DateFilter, TruncatesDaysBeforeTheEpochTowardZero)
{
    // -1.25 is 29 December 1899, 06:00: its day is -1, not -2.
    const FileDates dates{-1.25, 0, 0};
    // Codes 5 and 1 are = and <. Rounding down would give day -2, and the raw -1.25 is also below
    // -1; truncation gives -1, equal and not less.
    EXPECT_TRUE(passesDateFilter(dates, 0, 5, -1.0));
    EXPECT_FALSE(passesDateFilter(dates, 0, 1, -1.0));
}

TEST(DateFilter, NoColumnSelectedPassesOnlyAll)
{
    // These dates equal the filter, so =, <= and >= would pass if some column were read in place
    // of the missing one.
    const FileDates dates{day(2020, 1, 1), day(2020, 1, 1), day(2020, 1, 1)};
    EXPECT_TRUE(passesDateFilter(dates, -1, 0, day(2020, 1, 1)));
    for (int comparison = 1; comparison <= 5; ++comparison)
        EXPECT_FALSE(passesDateFilter(dates, -1, comparison, day(2020, 1, 1))) << comparison;
}

TEST(LocalTimeConverter, GivesExactlyWhatLocalFileDateTimeGives)
{
    // Times around offset changes, before the date-time epoch, at the ends of the calendar, and
    // a spread over centuries, in zones with whole, half and quarter hour offsets.
    const qint64 seconds[] = {
        0, 1, -1, 1711846799, 1711846800, 1711850399, 1711850400, 1729990799, 1729990800, 1729994400,
        -2209161600, -2209161601, -2209075201, -62135596800, -62135596801, 253402300799, 253402300800,
        951782400, 4102444800, -1000000000, 1234567890,
    };
    using namespace testsupport::zones;
    for (const char *zone : {berlin, newYork, kathmandu, adelaide, utc}) {
        testsupport::ScopedTimeZone tz(zone);
        // Made after the zone is set, so no hour remembered under one zone is used in the next.
        LocalTimeConverter converter;
        for (int pass = 0; pass < 2; ++pass) { // the second pass reads the remembered hours
            for (const qint64 s : seconds) {
                // 999999900 ns is 100 ns short of the next second: after 1711846799 it lands just
                // before Berlin's clock change at 01:00 UTC on 31 March 2024.
                for (const qint64 ns : {qint64(0), qint64(999999900), qint64(500000000)}) {
                    const platform::FileTime ft = platform::fileTimeFromUnix(s, ns);
                    const DateTime expected = LocalFileDateTime(ft, 0);
                    const DateTime got = converter.LocalFileDateTime(ft, 0);
                    // NaN is unequal to itself, so a missing date needs its own check; real dates
                    // must match with no tolerance.
                    if (std::isnan(expected))
                        EXPECT_TRUE(std::isnan(got)) << zone << " " << s;
                    else
                        EXPECT_EQ(got, expected) << zone << " " << s << "." << ns;
                }
            }
            // Steps of 365 days plus 3607 seconds give 400 moments whose UTC time of day moves on
            // by 1 hour and 7 seconds at each step.
            for (qint64 s = 1700000000; s < 1700000000 + 400LL * 86400 * 365; s += 86400 * 365 + 3607)
                EXPECT_EQ(converter.LocalFileDateTime(platform::fileTimeFromUnix(s, 0), 0),
                          LocalFileDateTime(platform::fileTimeFromUnix(s, 0), 0)) << zone << " " << s;
        }
        EXPECT_EQ(converter.LocalFileDateTime(0, dos(2001, 2, 3, 4, 5, 6)), LocalFileDateTime(0, dos(2001, 2, 3, 4, 5, 6)));
    }
}
