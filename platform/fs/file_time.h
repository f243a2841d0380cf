#pragma once

#include "platform/time/date_time.h"

#include <QtGlobal>

#include <optional>

namespace platform {

// A file time: 100-nanosecond ticks since 1 January 1601 UTC. Zero means the file system keeps
// no such time.
using FileTime = quint64;

// The DOS form of a local time: date in the high 16 bits ((year - 1980) << 9 | month << 5 | day),
// time in the low 16 bits (hour << 11 | minute << 5 | second / 2). Zero when there is none.
using DosDateTime = quint32;

// The file time of a moment given since the Unix epoch. A moment before 1601 gives 1, never the
// 0 that means "no time kept".
FileTime fileTimeFromUnix(qint64 seconds, qint64 nanoseconds);
// A birth time as a file time. Exactly the Unix epoch gives zero (none): some file systems report
// it for files whose birth they never recorded, and the last-write fallback then applies.
FileTime birthTimeFromUnix(qint64 seconds, qint64 nanoseconds);
// Seconds and nanoseconds since the Unix epoch; nanoseconds are always 0..999999999.
void fileTimeToUnix(FileTime time, qint64 &seconds, qint64 &nanoseconds);

struct LocalTime {
    DateParts date;
    TimeParts time;
};

// Local calendar fields of a file time, by the time-zone rules in force at that moment (a July
// file keeps its July date in winter). Nothing when the moment lies outside years 1 to 9999.
std::optional<LocalTime> fileTimeToLocal(FileTime time);

// The local time of a file time in DOS form; zero before 1980 or after 2107.
DosDateTime fileTimeToDosLocal(FileTime time);
// The calendar fields packed in a DOS-form time (seconds to 2 s); nothing for an invalid packing.
std::optional<LocalTime> dosDateTimeToLocal(DosDateTime dos);

} // namespace platform
