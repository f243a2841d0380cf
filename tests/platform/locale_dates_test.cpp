/*
 * Checks how a DateLocale is drawn from a QLocale and how short dates are written and read under
 * it. The locale holds a numeric format in which '/' stands for the date separator, and formatDate
 * and parseShortDate both work from that pair. Reading takes the current day as an argument, so
 * the results for missing or short years don't depend on the clock. A rejected text comes back as
 * an empty optional.
 */
#include "platform/time/locale_dates.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Starts from the C locale so that month and day names are English whatever the machine uses; only
// format and separator vary.
DateLocale localeWith(const char *format, QChar separator)
{
    DateLocale locale = DateLocale::fromQLocale(QLocale::c());
    locale.shortDateFormat = QString::fromLatin1(format);
    locale.dateSeparator = separator;
    return locale;
}

// The caller must give a real date, since the optional is dereferenced at once.
DateTime day(int y, int m, int d)
{
    return *tryEncodeDate(y, m, d);
}

// The day the short dates below are read on.
const QDate Today(2026, 5, 14);

} // namespace

TEST(DateLocale, ConvertsTheLocaleShortFormatToNumericLetters)
{
    // The '/' in the expected formats is a placeholder, not the character shown: de_DE has
    // "dd/mm/yy" with '.', so 7 March 2026 prints as 07.03.26.
    struct Case { const char *locale; const char *format; char16_t separator; } cases[] = {
        {"C", "m/d/yy", u'/'},          // gives "d MMM yyyy": no numeric format
        {"en_US", "m/d/yy", u'/'},
        {"de_DE", "dd/mm/yy", u'.'},
        {"sv_SE", "yyyy/mm/dd", u'-'},
        {"hu_HU", "yyyy/ mm/ dd/", u'.'}, // blanks kept, the trailing dot is a trailing separator
        {"bg_BG", "d/mm/yy/", u'.'},      // the quoted era word is dropped
        {"ar_EG", "d/m/yyyy", u'/'},      // the direction marks are dropped
    };
    for (const auto &c : cases) {
        const DateLocale locale = DateLocale::fromQLocale(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(locale.shortDateFormat, QString::fromLatin1(c.format)) << c.locale;
        EXPECT_EQ(locale.dateSeparator, QChar(c.separator)) << c.locale;
        EXPECT_EQ(locale.shortMonthNames.size(), 12) << c.locale;
        EXPECT_EQ(locale.longMonthNames.size(), 12) << c.locale;
        EXPECT_EQ(locale.shortDayNames.size(), 7) << c.locale;
    }
    const DateLocale c = DateLocale::fromQLocale(QLocale::c());
    EXPECT_EQ(c.shortMonthNames.first(), "Jan");
    EXPECT_EQ(c.longMonthNames.last(), "December");
    // The day names begin with Sunday, although Qt numbers the days from Monday = 1.
    EXPECT_EQ(c.shortDayNames.first(), "Sun");
}

TEST(ShortDate, EveryConvertedLocaleFormatReadsBackWhatItWrites)
{
    for (const char *name : {"en_US", "de_DE", "sv_SE", "hu_HU", "bg_BG", "ar_EG", "ko_KR", "hr_HR"}) {
        const DateLocale locale = DateLocale::fromQLocale(QLocale(QString::fromLatin1(name)));
        // Both 3 and 7 are possible months, so a swapped order would not be rejected but would
        // give 3 July and fail the comparison. A two-digit year 26 comes back as 2026 because
        // Today lies in that century.
        const QString text = formatDate(locale.shortDateFormat, day(2026, 3, 7), locale);
        EXPECT_EQ(parseShortDate(text, locale, Today), day(2026, 3, 7)) << name << ": " << text.toStdString();
    }
}

TEST(DateLocale, FormatsEveryLetterForm)
{
    const DateLocale locale = localeWith("m/d/yy", u'.');
    // The locale's '.' takes the place of '/', while '-', ',' and brackets are copied. Format
    // letters count in either case. Adding 0.75 moves the value to 18:00 of the same day, so the
    // date printed is still 30.12.99.
    struct Case { const char *format; DateTime value; const char *text; } cases[] = {
        {"m/d/yy", day(1997, 3, 7), "3.7.97"},
        {"mm/dd/yyyy", day(1997, 3, 7), "03.07.1997"},
        {"mmm d, yyyy", day(1997, 3, 7), "Mar 7, 1997"},
        {"mmmm d, yyyy", day(2026, 12, 31), "December 31, 2026"},
        {"MMMM D, YYYY", day(2026, 12, 31), "December 31, 2026"},
        {"ddd dd-mm", day(2026, 5, 17), "Sun 17-05"},
        {"yy", day(2005, 1, 1), "05"},
        {"yyyy", day(1, 1, 1), "0001"},
        {"d/m/yyyy", day(9999, 12, 31), "31.12.9999"},
        {"d/m/yy", day(1899, 12, 30) + 0.75, "30.12.99"},
        {"[d] x", day(2026, 1, 2), "[2] x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatDate(QString::fromLatin1(c.format), c.value, locale), QString::fromLatin1(c.text))
            << c.format;
    // The day after 9999-12-31 and NaN have no date to print; both give an empty string.
    EXPECT_EQ(formatDate("m/d/yy", day(9999, 12, 31) + 1, locale), QString());
    EXPECT_EQ(formatDate("m/d/yy", qQNaN(), locale), QString());
}

TEST(ShortDate, ReadsShortDatesUnderEachOrder)
{
    // The clock stands in 2026: two numbers take 2026, a year of one or two digits lies in 2000-2099.
    const DateLocale mdy = localeWith("m/d/yy", u'/');
    const DateLocale dmy = localeWith("d/m/yy", u'/');
    const DateLocale ymd = localeWith("yyyy/mm/dd", u'/');
    const std::optional<DateTime> invalid;
    // "3/7/97" is 7 March 2097 month first and 3 July 2097 day first, but year first it asks for
    // day 97 and fails. The number of digits decides the century, not the value: 99 becomes 2099,
    // while 0099 stays 99 and 097 stays 97. One trailing separator is accepted, two are not.
    struct Case {
        const char *text;
        std::optional<DateTime> mdy, dmy, ymd;
    } cases[] = {
        {"3/7/97", day(2097, 3, 7), day(2097, 7, 3), invalid},
        {"3/7", day(2026, 3, 7), day(2026, 7, 3), day(2026, 3, 7)},
        {"13/45/97", invalid, invalid, invalid},
        {"29/2", invalid, invalid, invalid},
        {"2/29", invalid, invalid, invalid},
        {"1/1/1", day(2001, 1, 1), day(2001, 1, 1), day(2001, 1, 1)},
        // Only a year of one or two digits moves into the current century.
        {"1/1/0001", day(1, 1, 1), day(1, 1, 1), day(2001, 1, 1)},
        {"0001/1/1", day(2001, 1, 1), day(2001, 1, 1), day(1, 1, 1)},
        {"12/31/99", day(2099, 12, 31), invalid, invalid},
        {"12/31/0099", day(99, 12, 31), invalid, invalid},
        {"3/7/097", day(97, 3, 7), day(97, 7, 3), invalid},
        {"12/31/9999", day(9999, 12, 31), invalid, invalid},
        {"31/12/9999", invalid, day(9999, 12, 31), invalid},
        {"9999/12/31", invalid, invalid, day(9999, 12, 31)},
        {"3/7/1997/", day(1997, 3, 7), day(1997, 7, 3), invalid},
        {"3/7/", day(2026, 3, 7), day(2026, 7, 3), day(2026, 3, 7)},
        {"  3 / 7 /  1997 /  ", day(1997, 3, 7), day(1997, 7, 3), invalid},
        {"0003/0007/1997", day(1997, 3, 7), day(1997, 7, 3), invalid},
        {"3/7/19970", invalid, invalid, invalid},
        {"3//7", invalid, invalid, invalid},
        {"3/7/97//", invalid, invalid, invalid},
        {"3/7/97 x", invalid, invalid, invalid},
        {"Mar 7, 1997", invalid, invalid, invalid},
        {"3.7.97", invalid, invalid, invalid},
        {"3", invalid, invalid, invalid},
        {"3/", invalid, invalid, invalid},
        {"/3/7", invalid, invalid, invalid},
        {"-3/7", invalid, invalid, invalid},
        {"", invalid, invalid, invalid},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parseShortDate(c.text, mdy, Today), c.mdy) << "m/d/yy: " << c.text;
        EXPECT_EQ(parseShortDate(c.text, dmy, Today), c.dmy) << "d/m/yy: " << c.text;
        EXPECT_EQ(parseShortDate(c.text, ymd, Today), c.ymd) << "yyyy/mm/dd: " << c.text;
    }
}

TEST(ShortDate, TwoNumbersInALeapYearAcceptTheLeapDay)
{
    // 2028 is a leap year; under Today the same "2/29" is refused, because 2026 has no such day.
    const QDate newYear2028(2028, 1, 1);
    EXPECT_EQ(parseShortDate("2/29", localeWith("m/d/yy", u'/'), newYear2028), day(2028, 2, 29));
    EXPECT_EQ(parseShortDate("29.2", localeWith("dd/mm/yy", u'.'), newYear2028), day(2028, 2, 29));
}

TEST(ShortDate, FormatWithoutDayMonthOrYearLettersReadsMonthFirst)
{
    EXPECT_EQ(parseShortDate("3-7-97", localeWith("x", u'-'), Today), day(2097, 3, 7));
    // The Y counts although it stands in quotes, and it alone puts the year first.
    EXPECT_EQ(dateOrder("'Y' m"), DateOrder::YearMonthDay);
}

TEST(DateLocale, TheSystemLocaleIsTheMachinesAndTheInvalidDateMessageQuotesTheText)
{
    // Compared with a fresh conversion rather than a fixed format, so the test holds on a machine
    // with any locale.
    EXPECT_EQ(systemDateLocale().shortDateFormat, DateLocale::fromQLocale(QLocale::system()).shortDateFormat);
    EXPECT_EQ(formatDate("dd/mm/yyyy", day(1997, 3, 7), localeWith("dd/mm/yyyy", u'.')), "07.03.1997");
    EXPECT_EQ(invalidDateMessage("13/45/97"), "'13/45/97' is not a valid date");
}
