/*
 * Turns file times into local date values, whole days plus a fraction for the time of day, and
 * tests them against a date filter. The converter caches the UTC offset of whole hours, so files
 * with times close together share one lookup, and falls back to the free function where the offset
 * is not constant. A time that cannot be expressed becomes NaN, which the filter rejects unless it
 * lets all dates pass.
 */
#include "brindle/logic/file_dates.h"

#include <cmath>
#include <ctime>

namespace brindle {

namespace {

constexpr qint64 SecondsPerHour = 3600;
constexpr qint64 SecondsPerDay = 86400;
constexpr qint64 UnixEpochDay = 25569; // 1 January 1970 as a day number
constexpr qint64 FirstDay = -693593;   // 1 January of year 1
constexpr qint64 LastDay = 2958465;    // 31 December 9999

constexpr platform::DateTime NoDate = std::numeric_limits<platform::DateTime>::quiet_NaN();

platform::DateTime valueOf(const std::optional<platform::LocalTime> &local)
{
    if (local) {
        if (const auto value = platform::tryEncodeDateTime(local->date, local->time))
            return *value;
    }
    return NoDate;
}

// Rounds down where C++ division rounds toward zero: -1 by 3600 gives -1, not 0, so times before
// 1970 land in the right hour and day.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

std::optional<qint64> utcOffsetAt(qint64 unixSeconds)
{
    const time_t t = time_t(unixSeconds);
    struct tm fields {};
    if (!localtime_r(&t, &fields))
        return std::nullopt;
    // Seconds east of UTC, to be added to UTC for local time.
    return qint64(fields.tm_gmtoff);
}

} // namespace

platform::DateTime LocalFileDateTime(platform::FileTime fileTime, platform::DosDateTime dosTime)
{
    return valueOf(fileTime != 0 ? platform::fileTimeToLocal(fileTime)
                                 : platform::dosDateTimeToLocal(dosTime));
}

platform::DateTime LocalTimeConverter::LocalFileDateTime(platform::FileTime fileTime,
                                                         platform::DosDateTime dosTime)
{
    if (fileTime == 0)
        return brindle::LocalFileDateTime(fileTime, dosTime);
    qint64 seconds = 0, nanoseconds = 0;
    platform::fileTimeToUnix(fileTime, seconds, nanoseconds);
    const qint64 hour = floorDiv(seconds, SecondsPerHour);
    // A negative hour wraps to a large unsigned number, still a valid index after the modulo.
    // Hours that share a slot replace each other, so the stored hour is compared before use.
    Hour &cached = m_hours[std::size_t(hour) % m_hours.size()];
    if (cached.hour != hour) {
        const auto start = utcOffsetAt(hour * SecondsPerHour);
        // The hour's first and last second are compared; only an hour with the same offset at both
        // is cached.
        const auto end = utcOffsetAt(hour * SecondsPerHour + SecondsPerHour - 1);
        // An hour in which the offset changes goes the slow way, time by time.
        if (!start || start != end)
            return brindle::LocalFileDateTime(fileTime, dosTime);
        cached = {hour, *start};
    }
    // The arithmetic of encoding the local calendar fields, so the value is the same to the bit.
    const qint64 local = seconds + cached.offsetSeconds;
    const qint64 localDays = floorDiv(local, SecondsPerDay);
    const qint64 day = localDays + UnixEpochDay;
    if (day < FirstDay || day > LastDay)
        return NoDate;
    // With local at -3600, localDays is -1 and this gives 82800000 ms, 23:00 on 31 December 1969.
    // Nanoseconds are cut to whole milliseconds.
    const qint64 msOfDay = (local - localDays * SecondsPerDay) * 1000 + nanoseconds / 1000000;
    const double fraction = double(msOfDay) / double(SecondsPerDay * 1000);
    // Before day 0 the fraction counts away from zero: 06:00 on day -1 is -1.25.
    return day < 0 ? double(day) - fraction : double(day) + fraction;
}

FileDates LocalTimeConverter::localFileDates(const platform::DirEntry &entry)
{
    // The order is that of the column numbers by which passesDateFilter picks a date.
    return {LocalFileDateTime(entry.creationTime, entry.dosLastWrite),
            LocalFileDateTime(entry.lastAccessTime, entry.dosLastWrite),
            LocalFileDateTime(entry.lastWriteTime, entry.dosLastWrite)};
}

bool passesDateFilter(const FileDates &dates, int column, int comparison, platform::DateTime filterDate)
{
    // Tested before the column and the value, so files without a date pass here too.
    if (comparison == int(DateComparison::All))
        return true;
    if (comparison < 0 || comparison >= int(DateComparison::Count) || column < 0
        || column >= DateColumnCount)
        return false;
    const double value = dates[std::size_t(column)];
    if (!std::isfinite(value))
        return false;
    // Truncation drops the time of day on both sides of day 0: -1.25 gives -1, where rounding down
    // would give -2.
    const double day = std::trunc(value);
    switch (DateComparison(comparison)) {
    case DateComparison::Less:
        return day < filterDate;
    case DateComparison::Greater:
        return day > filterDate;
    case DateComparison::LessOrEqual:
        return day <= filterDate;
    case DateComparison::GreaterOrEqual:
        return day >= filterDate;
    case DateComparison::Equal:
        return day == filterDate;
    case DateComparison::All:
    case DateComparison::Count:
        break;
    }
    return false;
}

} // namespace brindle
