/*
 * Converts between calendar fields and a double that counts days from an epoch, with the time of
 * day as the fraction. Encoding checks the ranges and then combines the two halves; decoding takes
 * them apart independently, so the date and the time of one value come from separate calls.
 */
#include "platform/time/date_time.h"

#include <cmath>

namespace platform {

namespace {

// Julian day number of 30 December 1899, day 0 of the date-time value.
constexpr qint64 EpochJulianDay = 2415019;
constexpr double MsPerDay = 86400000.0;

} // namespace

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

std::optional<DateTime> tryEncodeDate(int year, int month, int day)
{
    if (year < MinYear || year > MaxYear || month < 1 || month > 12 || day < 1
        || day > daysInMonth(year, month))
        return std::nullopt;
    // 1 January 1900 has Julian day 2415021, so it becomes 2.
    return double(QDate(year, month, day).toJulianDay() - EpochJulianDay);
}

std::optional<DateTime> tryEncodeTime(int hour, int minute, int second, int millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59
        || millisecond < 0 || millisecond > 999)
        return std::nullopt;
    const qint64 ms = ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    return double(ms) / MsPerDay;
}

std::optional<DateTime> tryEncodeDateTime(const DateParts &date, const TimeParts &time)
{
    const auto day = tryEncodeDate(date.year, date.month, date.day);
    const auto fraction = tryEncodeTime(time.hour, time.minute, time.second, time.millisecond);
    if (!day || !fraction)
        return std::nullopt;
    // Before the epoch the fraction is subtracted: day -1 with 0.25 gives -1.25, while adding
    // would give -0.75, whose whole part is day 0.
    return *day < 0 ? *day - *fraction : *day + *fraction;
}

std::optional<DateParts> tryDecodeDate(DateTime value)
{
    // The magnitude limit keeps the cast to qint64 in range; the exact year limits are tested
    // after the conversion.
    if (!std::isfinite(value) || std::fabs(value) > 1e7)
        return std::nullopt;
    const QDate date = QDate::fromJulianDay(EpochJulianDay + qint64(std::trunc(value)));
    if (!date.isValid() || date.year() < MinYear || date.year() > MaxYear)
        return std::nullopt;
    return DateParts{date.year(), date.month(), date.day()};
}

TimeParts decodeTime(DateTime value)
{
    if (!std::isfinite(value))
        return {};
    const double fraction = std::fabs(value - std::trunc(value));
    qint64 ms = qint64(std::llround(fraction * MsPerDay));
    // Rounding can reach 86400000 just before midnight. The result is held at 23:59:59.999,
    // because hour 24 would be out of range and tryDecodeDate would not move to the next day.
    if (ms >= qint64(MsPerDay))
        ms = qint64(MsPerDay) - 1;
    TimeParts t;
    t.millisecond = int(ms % 1000);
    t.second = int(ms / 1000 % 60);
    t.minute = int(ms / 60000 % 60);
    t.hour = int(ms / 3600000);
    return t;
}

std::optional<DateTime> fromQDate(const QDate &date)
{
    if (!date.isValid())
        return std::nullopt;
    return tryEncodeDate(date.year(), date.month(), date.day());
}

} // namespace platform
