/*
 * Checks how CalendarDate steps and sets its parts, where its range ends and how it reads a day
 * number. The first two tests run tables of cases: each builds a date from its parts, applies one
 * operation and compares the result as text. Together they separate the two ways a change can be
 * turned down, a false return and a DateEncodeError, and both must leave the date as it was.
 */
#include "brindle/logic/calendar_date.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using brindle::CalendarDate;
using brindle::DateEncodeError;
using platform::DateParts;

namespace {

// The encoded result is dereferenced without a test, so the parts must name a real date between
// the years 1 and 9999.
CalendarDate dateOf(int year, int month, int day)
{
    return CalendarDate(*platform::tryEncodeDate(year, month, day));
}

// The parts are not padded, so 7 March 1997 reads "1997-3-7". Comparing text makes a failed check
// print readable dates.
std::string text(const CalendarDate &date)
{
    return std::to_string(date.year()) + "-" + std::to_string(date.month()) + "-"
        + std::to_string(date.day());
}

} // namespace

// A month or year step shortens the day to fit the target month: 31 January 1997 steps to 28
// February. Setting a day does not, so day 29 in February 1997 is refused and the date stays.
TEST(CalendarDate, PartsAndStepsFollowTheCalendarRules)
{
    using Op = std::function<bool(CalendarDate &)>;
    const Op nextMonth = [](CalendarDate &d) { return d.nextMonth(); };
    const Op prevMonth = [](CalendarDate &d) { return d.prevMonth(); };
    const Op nextYear = [](CalendarDate &d) { return d.nextYear(); };
    const Op prevYear = [](CalendarDate &d) { return d.prevYear(); };
    // These two build an operation with its argument bound in, so that setters fit the same table
    // column as the steps.
    auto day = [](int v) { return Op([v](CalendarDate &d) { return d.setDay(v); }); };
    auto year = [](int v) { return Op([v](CalendarDate &d) { return d.setYear(v); }); };

    struct Case {
        const char *name;
        DateParts from;
        Op op;
        DateParts to;
        // The value the operation must return: false both for a refused value and for one equal to
        // the current value.
        bool changed;
    } cases[] = {
        {"day set", {1997, 3, 7}, day(20), {1997, 3, 20}, true},
        {"day to the month's last", {1996, 2, 1}, day(29), {1996, 2, 29}, true},
        {"day past a common February", {1997, 2, 1}, day(29), {1997, 2, 1}, false},
        {"day past a 30-day month", {1997, 4, 30}, day(31), {1997, 4, 30}, false},
        {"day 0", {1997, 3, 7}, day(0), {1997, 3, 7}, false},
        {"day negative", {1997, 3, 7}, day(-5), {1997, 3, 7}, false},
        {"day unchanged", {1997, 3, 7}, day(7), {1997, 3, 7}, false},
        {"year set", {1997, 3, 7}, year(2024), {2024, 3, 7}, true},
        {"year 0", {1997, 3, 7}, year(0), {1997, 3, 7}, false},
        {"year unchanged", {1997, 3, 7}, year(1997), {1997, 3, 7}, false},
        {"year to 9999", {1997, 12, 31}, year(9999), {9999, 12, 31}, true},
        {"next month from 31 January", {1997, 1, 31}, nextMonth, {1997, 2, 28}, true},
        {"next month from 31 January, leap", {1996, 1, 31}, nextMonth, {1996, 2, 29}, true},
        {"next month over the year end", {1996, 12, 15}, nextMonth, {1997, 1, 15}, true},
        {"previous month from 31 March", {1996, 3, 31}, prevMonth, {1996, 2, 29}, true},
        {"previous month from 31 March 1900", {1900, 3, 31}, prevMonth, {1900, 2, 28}, true},
        {"previous month over the year start", {1997, 1, 31}, prevMonth, {1996, 12, 31}, true},
        {"previous month into year 1", {2, 1, 10}, prevMonth, {1, 12, 10}, true},
        {"next month into 9999", {9998, 12, 31}, nextMonth, {9999, 1, 31}, true},
        {"next year from 29 February", {1996, 2, 29}, nextYear, {1997, 2, 28}, true},
        {"previous year from 29 February", {1996, 2, 29}, prevYear, {1995, 2, 28}, true},
        {"next year into 2000 keeps 28", {1999, 2, 28}, nextYear, {2000, 2, 28}, true},
        {"previous year from year 1", {1, 6, 15}, prevYear, {1, 6, 15}, false},
        {"next year into 9999", {9998, 7, 1}, nextYear, {9999, 7, 1}, true},
    };
    for (const Case &c : cases) {
        CalendarDate date = dateOf(c.from.year, c.from.month, c.from.day);
        EXPECT_EQ(c.op(date), c.changed) << c.name;
        EXPECT_EQ(text(date), text(dateOf(c.to.year, c.to.month, c.to.day))) << c.name;
    }
}

// Here the operation throws instead of returning false. Setting the year does not shorten the day
// as a year step does: 29 February 1996 set to 1997 throws, while nextYear gives 28 February 1997.
TEST(CalendarDate, StepsOutOfTheRangeFailAndKeepTheDate)
{
    struct Case {
        const char *name;
        DateParts from;
        std::function<void(CalendarDate &)> op;
    } cases[] = {
        {"next month from December 9999", {9999, 12, 5}, [](CalendarDate &d) { d.nextMonth(); }},
        {"previous month from January 1", {1, 1, 20}, [](CalendarDate &d) { d.prevMonth(); }},
        {"next year from 9999", {9999, 3, 1}, [](CalendarDate &d) { d.nextYear(); }},
        {"year above 9999", {1997, 3, 1}, [](CalendarDate &d) { d.setYear(10000); }},
        {"29 February into a common year", {1996, 2, 29}, [](CalendarDate &d) { d.setYear(1997); }},
    };
    for (const auto &c : cases) {
        CalendarDate date = dateOf(c.from.year, c.from.month, c.from.day);
        EXPECT_THROW(c.op(date), DateEncodeError) << c.name;
        // The date is read after the throw, so an operation that changed it before failing is
        // caught here.
        EXPECT_EQ(text(date), text(dateOf(c.from.year, c.from.month, c.from.day))) << c.name;
    }
    // EXPECT_THROW checks only the type of the exception, so the message needs a catch of its own.
    try {
        dateOf(9999, 12, 31).nextMonth();
        ADD_FAILURE() << "stepping past 31 December 9999 did not fail";
    } catch (const DateEncodeError &error) {
        EXPECT_STREQ(error.what(), "Invalid argument to date encode");
    }
}

TEST(CalendarDate, TakesTheDayOfAnyValueInRange)
{
    // Day 0 is 30 December 1899, so the first day of year 1 has a large negative number.
    EXPECT_EQ(text(CalendarDate(-693593.0)), "1-1-1");
    EXPECT_EQ(text(CalendarDate(2958465.75)), "9999-12-31");
    // Before the epoch the fraction counts forward from midnight of the whole day.
    EXPECT_EQ(text(CalendarDate(-1.25)), "1899-12-29");
    // The time of day is dropped, not rounded: 35496.5 is stored as 35496.
    EXPECT_EQ(CalendarDate(35496.5).value(), 35496.0);
    // One day beyond either end of the range, 1 January 1 and 31 December 9999, already throws.
    EXPECT_THROW(CalendarDate(-693594.0), DateEncodeError);
    EXPECT_THROW(CalendarDate(2958466.0), DateEncodeError);
    EXPECT_EQ(text(CalendarDate()), "1899-12-30");
}
