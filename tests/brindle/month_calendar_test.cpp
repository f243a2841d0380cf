/*
 * Checks a month calendar widget through its geometry, its mouse and key input and its change
 * signal. Each test gets a fresh widget showing 7 March 1997, and the click test takes its targets
 * from the same cellRect() and dayRect() that the layout tests verify. A spy counts the signals,
 * which tells an ignored input from one that took effect. Many expected values rest on March 1997
 * having 31 days and starting on a Saturday.
 */
#include "brindle/widgets/month_calendar.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using brindle::MonthCalendar;

namespace {

platform::DateTime day(int year, int month, int d)
{
    // Only for dates that exist: the optional result is dereferenced directly.
    return *platform::tryEncodeDate(year, month, d);
}

struct MonthCalendarTest : ::testing::Test {
    MonthCalendarTest()
    {
        // 255 is not a multiple of seven (7 × 36 = 252), so the columns cannot all be equally wide
        // and the spare pixels have to be shared out.
        calendar.resize(255, 122);
        calendar.setCalendarDate(day(1997, 3, 7));
    }

    MonthCalendar calendar;
};

} // namespace

TEST_F(MonthCalendarTest, LaysTheMonthOutFromSundayInSixWeekRows)
{
    struct Case {
        platform::DateTime date;
        int firstColumn; // the weekday of the 1st, Sunday being 0
        // The row of the last day, row 0 being the headings. March 1997 takes 6 + 31 = 37 cells,
        // which needs six rows of seven; December 9999 takes 3 + 31 = 34, which needs five.
        int lastRow;
    } cases[] = {
        {day(1997, 3, 7), 6, 6},  // 1 March 1997 was a Saturday: 31 days reach the sixth week
        {day(2015, 2, 1), 0, 4},  // a February from Sunday fills exactly four weeks
        {day(1, 1, 1), 1, 5},     // 1 January of year 1 was a Monday
        {day(9999, 12, 31), 3, 5},
    };
    for (const Case &c : cases) {
        calendar.setCalendarDate(c.date);
        const int days = platform::daysInMonth(calendar.year(), platform::tryDecodeDate(c.date)->month);
        EXPECT_EQ(calendar.dayRect(1), calendar.cellRect(c.firstColumn, 1)) << c.date;
        EXPECT_EQ(calendar.dayRect(days).bottom(), calendar.cellRect(0, c.lastRow).bottom()) << c.date;
        for (int d = 1; d <= days; ++d)
            EXPECT_EQ(calendar.dayAt(calendar.dayRect(d).center()), d) << c.date << " day " << d;
    }
}

TEST_F(MonthCalendarTest, CellsShareTheAreaEqually)
{
    const QRect area = calendar.contentsRect();
    int width = 0;
    for (int column = 0; column < MonthCalendar::Columns; ++column)
        width += calendar.cellRect(column, 0).width();
    int height = 0;
    for (int row = 0; row < MonthCalendar::Rows; ++row)
        height += calendar.cellRect(0, row).height();
    // Equal sums mean that no pixel columns or rows are lost to rounding.
    EXPECT_EQ(width, area.width());
    EXPECT_EQ(height, area.height());
    EXPECT_LE(calendar.cellRect(0, 0).width() - calendar.cellRect(6, 0).width(), 1);
}

TEST_F(MonthCalendarTest, ClickingADayPicksItAndBlankCellsCannotBePicked)
{
    QSignalSpy changes(&calendar, &MonthCalendar::changed);
    // March 1997: the first week has six blank cells before Saturday the 1st, the sixth row
    // five after Monday the 31st; the heading row holds no day either.
    for (const QRect blank : {calendar.cellRect(0, 1), calendar.cellRect(5, 1), calendar.cellRect(2, 6),
                              calendar.cellRect(6, 6), calendar.cellRect(3, 0)}) {
        QTest::mouseClick(&calendar, Qt::LeftButton, {}, blank.center());
        EXPECT_EQ(calendar.calendarDate(), day(1997, 3, 7));
    }
    EXPECT_EQ(changes.count(), 0);

    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.dayRect(31).center());
    EXPECT_EQ(calendar.calendarDate(), day(1997, 3, 31));
    EXPECT_EQ(changes.count(), 1);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.dayRect(31).center());
    EXPECT_EQ(changes.count(), 1) << "clicking the marked day changes nothing";
}

TEST_F(MonthCalendarTest, NotifiesWhenTheProgramSetsTheDateAndOnEveryChange)
{
    QSignalSpy changes(&calendar, &MonthCalendar::changed);
    calendar.setCalendarDate(day(1997, 3, 7));
    EXPECT_EQ(changes.count(), 1) << "setting the same date still notifies";
    // The first two repeat the current values and day 0 does not exist, so none of the three
    // emits.
    calendar.setDay(7);
    calendar.setYear(1997);
    calendar.setDay(0);
    EXPECT_EQ(changes.count(), 1) << "refused parts do not notify";
    calendar.setDay(8);
    calendar.setYear(2000);
    calendar.nextMonth();
    calendar.prevMonth();
    calendar.nextYear();
    calendar.prevYear();
    // The count is the one from setting the date plus six more calls. Month and year each go
    // forward and back, which is why the date ends at 8 March 2000.
    EXPECT_EQ(changes.count(), 7);
    EXPECT_EQ(calendar.calendarDate(), day(2000, 3, 8));

    calendar.setCalendarDate(day(9999, 12, 31));
    changes.clear();
    // The next month would lie in year 10000. A failed change must leave the date alone and emit
    // nothing.
    EXPECT_THROW(calendar.nextMonth(), brindle::DateEncodeError);
    EXPECT_THROW(calendar.setCalendarDate(day(9999, 12, 31) + 1), brindle::DateEncodeError);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(calendar.calendarDate(), day(9999, 12, 31));
}

TEST_F(MonthCalendarTest, KeysMoveWithinTheShownMonth)
{
    struct Case {
        Qt::Key key;
        // Down from 25 would be 32 and Up from 6 would be -1, both outside March, so the day stays
        // instead of running into another month.
        int from, to;
    } cases[] = {
        {Qt::Key_Right, 7, 8}, {Qt::Key_Left, 7, 6}, {Qt::Key_Down, 7, 14}, {Qt::Key_Up, 14, 7},
        {Qt::Key_Left, 1, 1}, {Qt::Key_Right, 31, 31}, {Qt::Key_Down, 25, 25}, {Qt::Key_Up, 6, 6},
        {Qt::Key_Home, 20, 1}, {Qt::Key_End, 20, 31},
    };
    for (const Case &c : cases) {
        calendar.setCalendarDate(day(1997, 3, c.from));
        QTest::keyClick(&calendar, c.key);
        EXPECT_EQ(calendar.day(), c.to) << "key " << c.key << " from " << c.from;
        EXPECT_EQ(calendar.year(), 1997);
    }
}
