/*
 * Formats dates as text and reads short dates back, both by the rules in a DateLocale. fromQLocale
 * fills those rules from Qt, reducing a numeric short date format to runs of d, m and y with a
 * slash where the separator goes. formatDate puts the real separator back, while parseShortDate
 * takes the field order from the same format and the separator from the same locale, so the two
 * stay in step.
 */
#include "platform/time/locale_dates.h"

#include <array>

namespace platform {

namespace {

// Converts a Qt short date format into the d/m/y letters with '/' for the separator. Quoted text
// and invisible direction marks are dropped, so that the written day reads back by the numeric
// rules; a format with names or other fields, or without a separator, is not numeric.
std::optional<std::pair<QString, QChar>> numericFormat(const QString &qtFormat)
{
    QString out;
    QChar separator;
    bool day = false, month = false, year = false;
    for (qsizetype i = 0; i < qtFormat.size();) {
        const QChar c = qtFormat[i];
        // Quoted text goes together with the blanks before it: d.M.yyyy 'x' comes out as d/m/yyyy.
        if (c == u'\'') {
            const qsizetype end = qtFormat.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            while (out.endsWith(u' '))
                out.chop(1);
            i = end + 1;
            continue;
        }
        if (c.isLetter()) {
            qsizetype run = 1;
            while (i + run < qtFormat.size() && qtFormat[i + run] == c)
                ++run;
            i += run;
            if (c == u'd' && run <= 2) {
                out += run == 1 ? u"d" : u"dd";
                day = true;
            } else if (c == u'M' && run <= 2) {
                out += run == 1 ? u"m" : u"mm";
                month = true;
            } else if (c == u'y') {
                out += run <= 2 ? u"yy" : u"yyyy";
                year = true;
            } else {
                return std::nullopt;
            }
            continue;
        }
        ++i;
        if (c.category() == QChar::Other_Format)
            continue;
        // The first character after a field that is neither letter nor blank becomes the
        // separator. A blank cannot serve, since the scanner skips blanks before it looks for one.
        if (separator.isNull() && !out.isEmpty() && c != u' ')
            separator = c;
        out += c;
    }
    if (!day || !month || !year || separator.isNull())
        return std::nullopt;
    while (out.endsWith(u' '))
        out.chop(1);
    out.replace(separator, u'/');
    return std::pair{out, separator};
}

// Digits are produced from the last to the first and padded with zeros, then written in reverse: 5
// with minDigits 2 gives 05. The value must not be negative.
void appendNumber(QString &out, int value, int minDigits)
{
    std::array<char16_t, 8> digits{};
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && n < int(digits.size()));
    while (n < minDigits && n < int(digits.size()))
        digits[n++] = u'0';
    while (n > 0)
        out += QChar(digits[--n]);
}

void appendName(QString &out, const QStringList &names, int index)
{
    if (index >= 0 && index < names.size())
        out += names[index];
}

// A parser over the stored or typed text; every step skips the blanks allowed before it.
class ShortDateScanner {
public:
    ShortDateScanner(const QString &text, QChar separator) : m_text(text), m_separator(separator) {}

    // A number of one to four digits, and how many digits it was written with.
    struct Number {
        int value = 0;
        int digits = 0;
    };

    std::optional<Number> number()
    {
        skipBlanks();
        Number n;
        while (m_pos < m_text.size() && n.digits < 4 && isAsciiDigit(m_text[m_pos])) {
            n.value = n.value * 10 + (m_text[m_pos].unicode() - u'0');
            ++n.digits;
            ++m_pos;
        }
        // A fifth digit makes the whole number invalid; otherwise 20245 would be taken as 2024
        // with a rest.
        if (n.digits == 0 || (m_pos < m_text.size() && isAsciiDigit(m_text[m_pos])))
            return std::nullopt;
        return n;
    }

    bool separator()
    {
        // Blanks skipped in a failed attempt are given back, so the caller can test for an
        // optional separator without moving the scan.
        const qsizetype start = m_pos;
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == m_separator) {
            ++m_pos;
            return true;
        }
        m_pos = start;
        return false;
    }

    bool atEnd()
    {
        skipBlanks();
        return m_pos == m_text.size();
    }

private:
    static bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == u' ')
            ++m_pos;
    }

    // Held by reference, so the text must outlive the scanner.
    const QString &m_text;
    QChar m_separator;
    qsizetype m_pos = 0;
};

} // namespace

DateLocale DateLocale::fromQLocale(const QLocale &locale)
{
    DateLocale result;
    // Format and separator are replaced together or not at all; for a format that is not numeric
    // both keep the defaults of DateLocale.
    if (const auto numeric = numericFormat(locale.dateFormat(QLocale::ShortFormat))) {
        result.shortDateFormat = numeric->first;
        result.dateSeparator = numeric->second;
    }
    for (int month = 1; month <= 12; ++month) {
        result.shortMonthNames << locale.standaloneMonthName(month, QLocale::ShortFormat);
        result.longMonthNames << locale.standaloneMonthName(month, QLocale::LongFormat);
    }
    // Qt counts days from Monday = 1 to Sunday = 7.
    result.shortDayNames << locale.standaloneDayName(7, QLocale::ShortFormat);
    // With Sunday stored first, dayOfWeek() % 7 in formatDate is the index: Sunday 7 gives 0,
    // Monday 1 gives 1.
    for (int day = 1; day <= 6; ++day)
        result.shortDayNames << locale.standaloneDayName(day, QLocale::ShortFormat);
    return result;
}

const DateLocale &systemDateLocale()
{
    // Built on the first call and kept, so a later change of the system locale is not seen.
    static const DateLocale locale = DateLocale::fromQLocale(QLocale::system());
    return locale;
}

QString formatDate(const QString &format, DateTime value, const DateLocale &locale)
{
    const auto date = tryDecodeDate(value);
    if (!date)
        return {};
    QString out;
    out.reserve(format.size() + 8);
    // Letters count in either case and there is no quoting, so a d, m or y in the format is always
    // read as a field. With a dot as separator, dd/mm/yyyy gives 05.03.2024 for 5 March 2024.
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        const char16_t letter = c.toLower().unicode();
        if (letter != u'd' && letter != u'm' && letter != u'y') {
            out += c == u'/' ? locale.dateSeparator : c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == letter)
            ++run;
        i += run;
        if (letter == u'd') {
            if (run <= 2)
                appendNumber(out, date->day, int(run));
            else
                appendName(out, locale.shortDayNames, QDate(date->year, date->month, date->day).dayOfWeek() % 7);
        } else if (letter == u'm') {
            if (run <= 2)
                appendNumber(out, date->month, int(run));
            else
                appendName(out, run == 3 ? locale.shortMonthNames : locale.longMonthNames, date->month - 1);
        } else if (run <= 2) {
            appendNumber(out, date->year % 100, 2);
        } else {
            // Four digits even for early years: year 1 is written 0001, which parseShortDate reads
            // back as year 1 and not as a year of the current century.
            appendNumber(out, date->year, 4);
        }
    }
    return out;
}

DateOrder dateOrder(const QString &shortDateFormat)
{
    // The first field letter alone decides; the order of the other two is not looked at.
    for (const QChar c : shortDateFormat) {
        switch (c.toLower().unicode()) {
        case u'd':
            return DateOrder::DayMonthYear;
        case u'm':
            return DateOrder::MonthDayYear;
        case u'y':
            return DateOrder::YearMonthDay;
        default:
            break;
        }
    }
    return DateOrder::MonthDayYear;
}

// Accepts two or three numbers with separators between them, and one trailing separator. today
// supplies the year when it is left out and the century when it is short. Range checks are left to
// tryEncodeDate, so 31 February scans well but yields nothing.
std::optional<DateTime> parseShortDate(const QString &text, const DateLocale &locale, QDate today)
{
    ShortDateScanner scan(text, locale.dateSeparator);
    const auto first = scan.number();
    if (!first || !scan.separator())
        return std::nullopt;
    const auto second = scan.number();
    if (!second)
        return std::nullopt;
    std::optional<ShortDateScanner::Number> third;
    // A separator after the second number is either trailing or followed by the third number.
    if (scan.separator() && !scan.atEnd()) {
        third = scan.number();
        if (!third)
            return std::nullopt;
        scan.separator();
    }
    if (!scan.atEnd())
        return std::nullopt;

    const int currentYear = today.year();
    const DateOrder order = dateOrder(locale.shortDateFormat);
    int year = currentYear, month = 0, day = 0;
    if (third) {
        ShortDateScanner::Number yearNumber;
        switch (order) {
        case DateOrder::MonthDayYear:
            month = first->value, day = second->value, yearNumber = *third;
            break;
        case DateOrder::DayMonthYear:
            day = first->value, month = second->value, yearNumber = *third;
            break;
        case DateOrder::YearMonthDay:
            yearNumber = *first, month = second->value, day = third->value;
            break;
        }
        // With today in 2031 the base is 2031 - 31 = 2000, so 24 becomes 2024 and 99 becomes 2099.
        year = yearNumber.value;
        // Only a year written short is taken in the current century: "0001" is the year 1.
        if (yearNumber.digits <= 2)
            year += currentYear - currentYear % 100;
    } else if (order == DateOrder::DayMonthYear) {
        day = first->value, month = second->value;
    } else {
        // Year-first formats also land here, as month then day is their order once the year is
        // dropped.
        month = first->value, day = second->value;
    }
    return tryEncodeDate(year, month, day);
}

QString invalidDateMessage(const QString &text)
{
    return QStringLiteral("'%1' is not a valid date").arg(text);
}

} // namespace platform
