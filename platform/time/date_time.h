#pragma once

#include <QDate>

#include <optional>

namespace platform {

// A date-time value: days since midnight of 30 December 1899 as a double. The whole part is the
// day, the fraction the time of day; before the epoch the whole part is negative and the fraction
// still counts forward from midnight (-1.25 is 29 December 1899, 06:00).
using DateTime = double;

// Dates valid for encoding run from 1 January of year 1 to 31 December 9999 (proleptic Gregorian).
constexpr int MinYear = 1;
constexpr int MaxYear = 9999;

struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
};

struct TimeParts {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);

// The day number of a valid date, or nothing when year, month or day is out of range.
std::optional<DateTime> tryEncodeDate(int year, int month, int day);
std::optional<DateTime> tryEncodeTime(int hour, int minute, int second, int millisecond);
// Date plus time of day, combined the way the value's sign rule asks for.
std::optional<DateTime> tryEncodeDateTime(const DateParts &date, const TimeParts &time);

// The calendar date of a value's whole part; nothing outside years 1 to 9999.
std::optional<DateParts> tryDecodeDate(DateTime value);
// The time of day of a value's fraction, to the millisecond; midnight for a value that is not finite.
TimeParts decodeTime(DateTime value);

// The day number of a QDate; nothing for an invalid date or one outside years 1 to 9999.
std::optional<DateTime> fromQDate(const QDate &date);

} // namespace platform
