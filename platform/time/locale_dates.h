#pragma once

#include "platform/time/date_time.h"

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// The user's date settings in the letters the programs use: d, dd (day), m, mm (month number),
// mmm, mmmm (abbreviated, full month name), yy, yyyy (year); '/' in a format stands for
// dateSeparator.
struct DateLocale {
    QString shortDateFormat = QStringLiteral("m/d/yy");
    QChar dateSeparator = u'/';
    QStringList shortMonthNames; // 12, January first
    QStringList longMonthNames;  // 12, January first
    QStringList shortDayNames;   // 7, Sunday first

    // The numeric short date format of the locale, converted to the letters above, with its
    // separator and the locale's stand-alone month and day names. A locale that gives no numeric
    // short date format (the C locale gives "d MMM yyyy") yields "m/d/yy" and '/'.
    static DateLocale fromQLocale(const QLocale &locale);
};

// The machine's date settings (QLocale::system()), read on first use.
const DateLocale &systemDateLocale();

// The day of value formatted by format: d, dd, m, mm, mmm, mmmm, yy, yyyy (either case; a longer
// run of a letter counts as its longest form), '/' for the locale's separator, every other
// character as it stands. Empty text for a value outside years 1 to 9999.
QString formatDate(const QString &format, DateTime value, const DateLocale &locale);

// The order of the day, month and year in a short date format: decided by the first of the
// letters d, m and y in it (either case), month-day-year when none occurs.
enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };
DateOrder dateOrder(const QString &shortDateFormat);

// Reads a day typed or stored in the short date form: two or three numbers of one to four digits
// separated by the locale's separator, optionally a trailing separator, blanks before each number,
// before each separator and at the end. Their order follows the short date format; two numbers
// take the year of `today`, a year written with one or two digits lies in its century ("0001" is
// the year 1). Nothing when the text does not match or names no day from 1 January 1 to
// 31 December 9999.
std::optional<DateTime> parseShortDate(const QString &text, const DateLocale &locale,
                                       QDate today = QDate::currentDate());

// "'<text>' is not a valid date": the error for text that parseShortDate rejects.
QString invalidDateMessage(const QString &text);

} // namespace platform
