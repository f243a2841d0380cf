#pragma once

#include "brindle/logic/result_row.h"
#include "platform/fs/dir_listing.h"

#include <limits>

namespace brindle {

// The three dates of a file, in column order: creation, last access, last write.
using FileDates = std::array<platform::DateTime, DateColumnCount>;

// The comparisons of the date filter, by their index in the filter type list.
enum class DateComparison { All, Less, Greater, LessOrEqual, GreaterOrEqual, Equal, Count };

// The local date-time value of a file time. A zero time means the file system keeps none, and
// the DOS-form local last write (to 2 s) stands in. NaN when neither gives a calendar date.
platform::DateTime LocalFileDateTime(platform::FileTime fileTime, platform::DosDateTime dosTime);

// LocalFileDateTime for many files in a row, with the same results, faster: the offset from UTC
// of each hour met is remembered (when it is the same at both ends of the hour), so most times
// need no time-zone lookup. Make one per walk: it does not see a change of time zone.
class LocalTimeConverter {
public:
    platform::DateTime LocalFileDateTime(platform::FileTime fileTime, platform::DosDateTime dosTime);
    // The entry's three times as local date-time values, each with the last-write fallback.
    FileDates localFileDates(const platform::DirEntry &entry);

private:
    struct Hour {
        qint64 hour = std::numeric_limits<qint64>::min();
        qint64 offsetSeconds = 0;
    };
    std::array<Hour, 64> m_hours{};
};

// Whether a file passes the date filter. `column` (0 creation, 1 last access, 2 last write) and
// `comparison` are list indexes, -1 when nothing is selected. The file's day (its value truncated
// toward zero) is compared with `filterDate` as a number. "All" passes every file; no comparison
// selected, no column selected with a real comparison, or a date that could not be converted
// fails.
bool passesDateFilter(const FileDates &dates, int column, int comparison, platform::DateTime filterDate);

} // namespace brindle
