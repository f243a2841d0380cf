#pragma once

#include "platform/time/date_time.h"
#include "platform/error.h"

namespace brindle {

// Raised when a date would leave 1 January of year 1 to 31 December 9999.
class DateEncodeError : public platform::Error {
public:
    DateEncodeError();
};

// The date held by the month calendar and the rules by which its parts and steps change it.
// Always a valid day from 1 January of year 1 to 31 December 9999 (proleptic Gregorian); an
// operation that would leave that range throws DateEncodeError and leaves the date unchanged.
// Each changing operation returns whether the date changed.
class CalendarDate {
public:
    // 30 December 1899, day 0 of the date-time value.
    CalendarDate() = default;
    // Throws DateEncodeError outside years 1 to 9999.
    explicit CalendarDate(platform::DateTime value);

    // The date as a whole day (no time of day).
    platform::DateTime value() const;
    platform::DateParts parts() const { return m_parts; }
    int day() const { return m_parts.day; }
    int month() const { return m_parts.month; }
    int year() const { return m_parts.year; }
    int daysThisMonth() const;

    // Takes the day of any date-time value in range, dropping its time of day; throws outside it.
    void setValue(platform::DateTime value);

    // Ignores a value below 1, above the days of the current month, or equal to the current day.
    bool setDay(int day);
    // Ignores a value below 1 or equal to the current year; throws when the result would not
    // exist (after year 9999, or 29 February in a common year).
    bool setYear(int year);

    // The same day number in the following or preceding month, reduced to that month's last day
    // when it is shorter. Throws before year 1 and after year 9999.
    bool nextMonth();
    bool prevMonth();
    // 29 February first becomes 28 February, then the year is set one higher or lower by the
    // rule of setYear (so a year below 1 is ignored).
    bool nextYear();
    bool prevYear();

private:
    bool assign(platform::DateParts parts);
    bool stepMonth(int delta);
    bool stepYear(int delta);

    platform::DateParts m_parts{1899, 12, 30};
};

} // namespace brindle
