#include "brindle/logic/file_dates.h"

#include <cmath>
#include <limits>

namespace brindle {

namespace {

platform::DateTime valueOf(const std::optional<platform::LocalTime> &local)
{
    if (local) {
        if (const auto value = platform::tryEncodeDateTime(local->date, local->time))
            return *value;
    }
    return std::numeric_limits<platform::DateTime>::quiet_NaN();
}

} // namespace

platform::DateTime LocalFileDateTime(platform::FileTime fileTime, platform::DosDateTime dosTime)
{
    return valueOf(fileTime != 0 ? platform::fileTimeToLocal(fileTime)
                                 : platform::dosDateTimeToLocal(dosTime));
}

FileDates localFileDates(const platform::DirEntry &entry)
{
    return {LocalFileDateTime(entry.creationTime, entry.dosLastWrite),
            LocalFileDateTime(entry.lastAccessTime, entry.dosLastWrite),
            LocalFileDateTime(entry.lastWriteTime, entry.dosLastWrite)};
}

bool passesDateFilter(const FileDates &dates, int column, int comparison, platform::DateTime filterDate)
{
    if (comparison == int(DateComparison::All))
        return true;
    if (comparison < 0 || comparison >= int(DateComparison::Count) || column < 0
        || column >= DateColumnCount)
        return false;
    const double value = dates[std::size_t(column)];
    if (!std::isfinite(value))
        return false;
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
