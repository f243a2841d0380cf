/*
 * Holds a date as year, month and day and moves it by its parts. Apart from setValue, changes go
 * through assign, which stores only a date that encodes. The bool results say whether the date
 * changed; DateEncodeError means the new one was refused.
 */
#include "brindle/logic/calendar_date.h"

#include <algorithm>

namespace brindle {

using platform::DateParts;
using platform::DateTime;

DateEncodeError::DateEncodeError()
    : platform::Error(QStringLiteral("Invalid argument to date encode"))
{
}

CalendarDate::CalendarDate(DateTime value)
{
    setValue(value);
}

DateTime CalendarDate::value() const
{
    // The dereference relies on m_parts being a real date, which setValue and assign check before
    // storing.
    return *platform::tryEncodeDate(m_parts.year, m_parts.month, m_parts.day);
}

int CalendarDate::daysThisMonth() const
{
    return platform::daysInMonth(m_parts.year, m_parts.month);
}

void CalendarDate::setValue(DateTime value)
{
    const auto parts = platform::tryDecodeDate(value);
    if (!parts)
        throw DateEncodeError();
    m_parts = *parts;
}

bool CalendarDate::setDay(int day)
{
    // A day outside the month, such as 31 in April, is ignored rather than thrown.
    if (day < 1 || day > daysThisMonth() || day == m_parts.day)
        return false;
    return assign({m_parts.year, m_parts.month, day});
}

bool CalendarDate::setYear(int year)
{
    if (year < 1 || year == m_parts.year)
        return false;
    return assign({year, m_parts.month, m_parts.day});
}

bool CalendarDate::nextMonth()
{
    return stepMonth(1);
}

bool CalendarDate::prevMonth()
{
    return stepMonth(-1);
}

bool CalendarDate::nextYear()
{
    return stepYear(1);
}

bool CalendarDate::prevYear()
{
    return stepYear(-1);
}

// Validates before storing, so a failed change leaves the date as it was.
bool CalendarDate::assign(DateParts parts)
{
    if (!platform::tryEncodeDate(parts.year, parts.month, parts.day))
        throw DateEncodeError();
    if (parts.year == m_parts.year && parts.month == m_parts.month && parts.day == m_parts.day)
        return false;
    m_parts = parts;
    return true;
}

bool CalendarDate::stepMonth(int delta)
{
    // Counts months from year 0, so year ends need no special case: December 2023 plus one is
    // 24288, giving 2024 and month 1.
    const int months = m_parts.year * 12 + (m_parts.month - 1) + delta;
    DateParts parts{months / 12, months % 12 + 1, m_parts.day};
    if (months < 0 || parts.year < platform::MinYear || parts.year > platform::MaxYear)
        throw DateEncodeError();
    // 31 January 2023 plus a month becomes 28 February.
    parts.day = std::min(parts.day, platform::daysInMonth(parts.year, parts.month));
    return assign(parts);
}

bool CalendarDate::stepYear(int delta)
{
    DateParts parts = m_parts;
    // A year next to a leap year has no 29 February.
    if (parts.month == 2 && parts.day == 29)
        parts.day = 28;
    // Stepping back from MinYear keeps the year, where stepMonth throws.
    if (parts.year + delta >= platform::MinYear)
        parts.year += delta;
    return assign(parts);
}

} // namespace brindle
