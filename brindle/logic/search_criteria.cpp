/*
 * Reads sizes, days, ages and folder exclusions from text, words them for display, and compiles a
 * set of criteria into the form a search asks about folders and files. CriteriaMatch resolves ages
 * when it is built, and after that its methods only read. Its yes-or-no tests, entersFolder and
 * fileMatches, have counterparts that name the reason, exclusionOf and fileRefusal, so a rule
 * changed in one has to change in the other.
 */
#include "brindle/logic/search_criteria.h"

#include "platform/fs/paths.h"
#include "platform/time/date_time.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <climits>
#include <cmath>

namespace brindle {

// ---- NamePatterns ----

QList<QByteArray> NamePatterns::split(const QByteArray &text)
{
    if (!text.contains(';'))
        return {text};
    QList<QByteArray> parts;
    for (const QByteArray &part : text.split(';')) {
        QByteArray trimmed = part;
        while (trimmed.startsWith(' '))
            trimmed.remove(0, 1);
        while (trimmed.endsWith(' '))
            trimmed.chop(1);
        // For "*.c; *.h;" this keeps "*.c" and "*.h" and drops the empty part after the last ';'.
        // A text of just ";" gives an empty list, and matches then accepts no name.
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts;
}

NamePatterns::NamePatterns(const QByteArray &text)
{
    for (const QByteArray &part : split(text))
        m_patterns.emplace_back(part);
}

bool NamePatterns::matches(const char *name, qsizetype length) const
{
    for (const platform::WildcardPattern &pattern : m_patterns) {
        if (pattern.matches(name, length))
            return true;
    }
    return false;
}

// ---- Texts ----

const std::array<const char *, DateColumnCount> FileTimeOptionNames = {"created", "accessed", "written"};

// The column must be 0 to DateColumnCount - 1, since the index is not checked. The order is that
// of SearchCriteria::times.
QString fileTimeName(int column)
{
    static const std::array<QString, DateColumnCount> names = {
        QStringLiteral("Creation"), QStringLiteral("Last Access"), QStringLiteral("Last Write")};
    return names[std::size_t(column)];
}

namespace {

struct Unit {
    const char *name;
    int shift;
};
// Largest first, because sizeText takes the first unit that divides the size.
constexpr std::array<Unit, 3> Units = {{{"GB", 30}, {"MB", 20}, {"KB", 10}}};

} // namespace

// Strips at most one unit and scales the number before it, so "1.5 kb" becomes 1.5 * 1024 = 1536.
// Without a unit the number is bytes; a fraction of a byte is dropped.
Parsed<qint64> parseSize(const QString &text)
{
    QString number = text.trimmed().toUpper();
    int shift = 0;
    // The first suffix that fits wins, so "GB", "MB" and "KB" have to stand before "B": with "B"
    // first, "10 GB" would be cut to "10 G" and refused.
    for (const auto &[suffix, unitShift] : std::array<std::pair<const char *, int>, 8>{
             {{"BYTES", 0}, {"GB", 30}, {"MB", 20}, {"KB", 10}, {"G", 30}, {"M", 20}, {"K", 10}, {"B", 0}}}) {
        if (number.endsWith(QLatin1String(suffix))) {
            number.chop(qsizetype(qstrlen(suffix)));
            shift = unitShift;
            break;
        }
    }
    number = number.trimmed();
    bool ok = false;
    const double value = number.toDouble(&ok);
    // toDouble reads "inf", "nan" and exponents too; a size is plain digits with one point.
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]*)?$|^\\.[0-9]+$"));
    if (!ok || !plain.match(number).hasMatch())
        return {std::nullopt, QStringLiteral("'%1' is not a size: give a number, optionally followed by KB, MB or GB")
                                  .arg(text.trimmed())};
    const double bytes = std::floor(value * double(qint64(1) << shift));
    // The limit lies just under the qint64 maximum of about 9.22e18, so the conversion that
    // follows cannot overflow.
    if (bytes >= 9.2e18)
        return {std::nullopt, QStringLiteral("'%1' is too large a size").arg(text.trimmed())};
    return {qint64(bytes), {}};
}

QString sizeText(qint64 bytes)
{
    // The largest unit that gives a whole number, so the text reads back as the same size.
    for (const Unit &unit : Units) {
        const qint64 one = qint64(1) << unit.shift;
        // Zero is a multiple of every unit, so the test for a positive size sends it to "0 bytes".
        // 1,610,612,736 bytes is one and a half GB and comes out as "1536 MB".
        if (bytes > 0 && bytes % one == 0)
            return QStringLiteral("%1 %2").arg(bytes / one).arg(QLatin1String(unit.name));
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

Parsed<int> parseDay(const QString &text)
{
    const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
    const std::optional<platform::DateTime> day = date.isValid() ? platform::fromQDate(date) : std::nullopt;
    if (!day)
        return {std::nullopt, QStringLiteral("'%1' is not a day: write it as YYYY-MM-DD").arg(text.trimmed())};
    return {int(*day), {}};
}

QString dayText(int day)
{
    const std::optional<platform::DateParts> parts = platform::tryDecodeDate(day);
    return parts ? QString::asprintf("%04d-%02d-%02d", parts->year, parts->month, parts->day) : QString();
}

Parsed<int> parseDays(const QString &text)
{
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    // The ceiling, some ten thousand years, keeps today minus the age far from the int limits, and
    // so from the INT_MIN that marks an open bound.
    if (!ok || days < 0 || days > 3650000)
        return {std::nullopt, QStringLiteral("'%1' is not a number of days").arg(text.trimmed())};
    return {days, {}};
}

Parsed<QByteArray> parseExclusion(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {std::nullopt, QStringLiteral("An empty folder name cannot be excluded")};
    // entersFolder compares absolute paths byte for byte, so they are brought here to the form it
    // builds, without a trailing '/'.
    if (trimmed.startsWith('/'))
        return {platform::cleanAbsolutePath(trimmed), {}};
    if (trimmed.contains('/'))
        return {std::nullopt,
                QStringLiteral("'%1' is a relative path: exclude a folder name (such as .git) or an absolute path")
                    .arg(platform::displayPath(trimmed))};
    return {trimmed, {}};
}

// Reports only the first problem found. Equal bounds pass because both ends are inclusive. Ages
// are not compared with each other or with the fixed days, so a mix that leaves no day passes here
// and then matches no file.
std::optional<QString> criteriaProblem(const SearchCriteria &criteria)
{
    if (std::optional<QString> problem = contentProblem(criteria.content))
        return problem;
    if (criteria.minSize && criteria.maxSize && *criteria.minSize > *criteria.maxSize)
        return QStringLiteral("The smallest size (%1) is above the largest (%2)")
            .arg(sizeText(*criteria.minSize), sizeText(*criteria.maxSize));
    for (int column = 0; column < DateColumnCount; ++column) {
        const FileTimeBounds &bounds = criteria.times[std::size_t(column)];
        if (bounds.fromDay && bounds.toDay && *bounds.toDay < *bounds.fromDay)
            return QStringLiteral("%1 between %2 and %3: the second day is before the first")
                .arg(fileTimeName(column), dayText(*bounds.fromDay), dayText(*bounds.toDay));
    }
    return std::nullopt;
}

QString criteriaSummary(const SearchCriteria &criteria, std::optional<int> today)
{
    // Without today an age has no day to name, so this gives an empty text and the day passed in,
    // worked out from 0, goes unused.
    const auto since = [&](const char *word, int day) {
        return today ? QStringLiteral(" (%1 %2)").arg(QLatin1String(word), dayText(day)) : QString();
    };
    QStringList parts;
    if (criteria.minSize)
        parts << QStringLiteral("size ≥ %1").arg(sizeText(*criteria.minSize));
    if (criteria.maxSize)
        parts << QStringLiteral("size ≤ %1").arg(sizeText(*criteria.maxSize));
    for (int column = 0; column < DateColumnCount; ++column) {
        const FileTimeBounds &bounds = criteria.times[std::size_t(column)];
        const QString name = fileTimeName(column).toLower();
        if (bounds.fromDay && bounds.toDay)
            parts << QStringLiteral("%1 %2 to %3").arg(name, dayText(*bounds.fromDay), dayText(*bounds.toDay));
        else if (bounds.fromDay)
            parts << QStringLiteral("%1 from %2").arg(name, dayText(*bounds.fromDay));
        else if (bounds.toDay)
            parts << QStringLiteral("%1 until %2").arg(name, dayText(*bounds.toDay));
        // These sums must agree with the CriteriaMatch constructor. With today 45000, "in the last
        // 7 days" starts on 44993 and "more than 7 days ago" ends on 44992, so the two ranges meet
        // without overlapping.
        if (bounds.withinDays)
            parts << QStringLiteral("%1 in the last %2 days").arg(name).arg(*bounds.withinDays)
                         + since("from", today.value_or(0) - *bounds.withinDays);
        if (bounds.olderThanDays)
            parts << QStringLiteral("%1 more than %2 days ago").arg(name).arg(*bounds.olderThanDays)
                         + since("until", today.value_or(0) - *bounds.olderThanDays - 1);
    }
    if (!criteria.exclusions.isEmpty()) {
        QStringList names;
        for (const QByteArray &exclusion : criteria.exclusions)
            names << platform::displayPath(exclusion);
        parts << QStringLiteral("not in ") + names.join(QStringLiteral(", "));
    }
    if (criteria.enterHidden)
        parts << QStringLiteral("hidden folders too");
    if (criteria.oneFileSystem)
        parts << QStringLiteral("one file system");
    if (const ContentCriterion &content = criteria.content; content.isActive()) {
        const QString quote = content.regex ? QStringLiteral("/") : QStringLiteral("\"");
        parts << QStringLiteral("containing ") + quote + content.text + quote
                     + (content.caseSensitive ? QStringLiteral(" (case kept)") : QString());
    }
    return parts.isEmpty() ? QString() : QStringLiteral("Also: ") + parts.join(QStringLiteral("; "));
}

// ---- CriteriaMatch ----

CriteriaMatch::CriteriaMatch(const SearchCriteria &criteria, int today)
    : m_minSize(criteria.minSize.value_or(0)),
      m_maxSize(criteria.maxSize.value_or(std::numeric_limits<qint64>::max())),
      m_enterHidden(criteria.enterHidden),
      m_oneFileSystem(criteria.oneFileSystem)
{
    // The bounds on a file time narrow one range: the latest start and the earliest end win. On
    // day 45000, fromDay 44990 with withinDays 7 starts at 44993. A column without bounds keeps
    // both sentinels.
    for (int column = 0; column < DateColumnCount; ++column) {
        const FileTimeBounds &bounds = criteria.times[std::size_t(column)];
        Days &days = m_days[std::size_t(column)];
        days = {INT_MIN, INT_MAX};
        if (bounds.fromDay)
            days.from = std::max(days.from, *bounds.fromDay);
        if (bounds.withinDays)
            days.from = std::max(days.from, today - *bounds.withinDays);
        if (bounds.toDay)
            days.to = std::min(days.to, *bounds.toDay);
        if (bounds.olderThanDays)
            days.to = std::min(days.to, today - *bounds.olderThanDays - 1);
    }
    for (const QByteArray &exclusion : criteria.exclusions) {
        // A leading '/' marks an exact path; anything else is compiled once as a wildcard, with
        // its text kept beside it for exclusionOf to return.
        if (exclusion.startsWith('/'))
            m_paths.append(exclusion);
        else
            m_names.emplace_back(exclusion, platform::WildcardPattern(exclusion));
    }
}

bool CriteriaMatch::entersFolder(const QByteArray &parent, const char *name, qsizetype length) const
{
    for (const auto &[text, pattern] : m_names) {
        if (pattern.matches(name, length))
            return false;
    }
    if (m_paths.isEmpty())
        return true;
    // The parent ends in '/', so this is the full path in the form the excluded paths are kept in.
    // Building it only when there are paths to compare spares an allocation.
    const QByteArray path = parent + QByteArray(name, length);
    return !m_paths.contains(path);
}

// Tests in the same order as entersFolder, so a folder caught by both a name and a path is
// reported by the name. The folders above it are not looked at.
std::optional<QByteArray> CriteriaMatch::exclusionOf(const QByteArray &folder) const
{
    const QByteArray name = folder.mid(folder.lastIndexOf('/') + 1);
    for (const auto &[text, pattern] : m_names) {
        if (pattern.matches(name))
            return text;
    }
    if (m_paths.contains(folder))
        return folder;
    return std::nullopt;
}

bool CriteriaMatch::fileMatches(qint64 size, const FileDates &dates) const
{
    if (size < m_minSize || size > m_maxSize)
        return false;
    for (std::size_t column = 0; column < m_days.size(); ++column) {
        const Days &days = m_days[column];
        // An open column is passed over before its date is read, so a file with an unknown time
        // fails only where a bound asks about that time.
        if (days.from == INT_MIN && days.to == INT_MAX)
            continue;
        const double value = dates[column];
        if (!std::isfinite(value))
            return false;
        // Dropping the time of day makes the last day count in full: 45000.75 becomes 45000 and
        // passes an end of 45000.
        const double day = std::trunc(value);
        if (day < days.from || day > days.to)
            return false;
    }
    return true;
}

std::optional<QString> CriteriaMatch::fileRefusal(qint64 size, const FileDates &dates) const
{
    if (size < m_minSize)
        return QStringLiteral("it is too small (%1 bytes, the least is %2)").arg(size).arg(sizeText(m_minSize));
    if (size > m_maxSize)
        return QStringLiteral("it is too large (%1 bytes, the most is %2)").arg(size).arg(sizeText(m_maxSize));
    for (std::size_t column = 0; column < m_days.size(); ++column) {
        const Days &days = m_days[column];
        if (days.from == INT_MIN && days.to == INT_MAX)
            continue;
        const double value = dates[column];
        const double day = std::isfinite(value) ? std::trunc(value) : NAN;
        if (std::isfinite(day) && day >= days.from && day <= days.to)
            continue;
        // A column open at both ends was passed over above, so when one end is open the other is a
        // real bound, and dayText is not given a sentinel.
        const QString range = days.from == INT_MIN   ? QStringLiteral("until %1").arg(dayText(days.to))
                              : days.to == INT_MAX ? QStringLiteral("from %1").arg(dayText(days.from))
                                                   : QStringLiteral("%1 to %2").arg(dayText(days.from), dayText(days.to));
        return QStringLiteral("its %1 date (%2) is not %3")
            .arg(fileTimeName(int(column)).toLower(),
                 std::isfinite(day) ? dayText(int(day)) : QStringLiteral("unknown"), range);
    }
    return std::nullopt;
}

} // namespace brindle
