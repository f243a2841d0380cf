/*
 * Converts moments between Unix seconds and nanoseconds, ticks counted from 1601, local calendar
 * fields and packed DOS values. Ticks are split back into Unix parts, localtime_r turns those into
 * local fields, and the DOS form is packed from these. Unpacking a DOS value stops at local fields
 * and does not lead back to ticks.
 */
#include "platform/fs/file_time.h"

#include <ctime>

namespace platform {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr qint64 UnixEpochInFileTimeSeconds = 11644473600LL;
constexpr qint64 TicksPerSecond = 10000000LL;

} // namespace

FileTime fileTimeFromUnix(qint64 seconds, qint64 nanoseconds)
{
    const qint64 ticks = (seconds + UnixEpochInFileTimeSeconds) * TicksPerSecond + nanoseconds / 100;
    return ticks > 0 ? FileTime(ticks) : FileTime(1); // a real time before 1601 never reads as "none"
}

FileTime birthTimeFromUnix(qint64 seconds, qint64 nanoseconds)
{
    return seconds == 0 && nanoseconds == 0 ? 0 : fileTimeFromUnix(seconds, nanoseconds);
}

void fileTimeToUnix(FileTime time, qint64 &seconds, qint64 &nanoseconds)
{
    const qint64 ticks = qint64(time);
    // Splitting off whole seconds before shifting the epoch keeps the fraction positive before
    // 1970: half a second before it gives -1 and 500000000.
    seconds = ticks / TicksPerSecond - UnixEpochInFileTimeSeconds;
    nanoseconds = (ticks % TicksPerSecond) * 100;
}

std::optional<LocalTime> fileTimeToLocal(FileTime time)
{
    qint64 seconds = 0, nanoseconds = 0;
    fileTimeToUnix(time, seconds, nanoseconds);
    const time_t t = time_t(seconds);
    struct tm fields {};
    if (!localtime_r(&t, &fields))
        return std::nullopt;
    LocalTime local;
    local.date = {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
    // A leap second can arrive as 60, so it is held at 59.
    local.time = {fields.tm_hour, fields.tm_min, qMin(fields.tm_sec, 59), int(nanoseconds / 1000000)};
    if (local.date.year < MinYear || local.date.year > MaxYear)
        return std::nullopt;
    return local;
}

DosDateTime fileTimeToDosLocal(FileTime time)
{
    const auto local = fileTimeToLocal(time);
    // The year has seven bits, so 1980 + 127 = 2107 is the last that fits.
    if (!local || local->date.year < 1980 || local->date.year > 2107)
        return 0;
    const quint32 date = quint32(local->date.year - 1980) << 9 | quint32(local->date.month) << 5
                         | quint32(local->date.day);
    // Halving drops odd seconds: 13:45:31 packs as 0x6DAF and unpacks as 13:45:30.
    const quint32 clock = quint32(local->time.hour) << 11 | quint32(local->time.minute) << 5
                          | quint32(local->time.second / 2);
    return date << 16 | clock;
}

std::optional<LocalTime> dosDateTimeToLocal(DosDateTime dos)
{
    const quint32 date = dos >> 16;
    const quint32 clock = dos & 0xffff;
    LocalTime local;
    local.date = {int(date >> 9) + 1980, int(date >> 5 & 0xf), int(date & 0x1f)};
    local.time = {int(clock >> 11), int(clock >> 5 & 0x3f), int(clock & 0x1f) * 2, 0};
    // The bit fields can hold values no calendar has, such as month 15 or second 62.
    if (!tryEncodeDateTime(local.date, local.time))
        return std::nullopt;
    return local;
}

} // namespace platform
