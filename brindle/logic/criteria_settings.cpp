/*
 * Moves search criteria between the settings store and a SearchCriteria, one named value for each.
 * readCriteria fills a default set value by value, then checks what must fit together: each date
 * range, the size range and the containing text. What fails is reported to the reader and put back
 * to no criterion, so the rest still loads. writeCriteria uses the same names and writes an absent
 * bound as empty text, which reading takes as absent.
 */
#include "brindle/logic/criteria_settings.h"

namespace brindle {

// The header's extern declaration gives this const external linkage; without that include the name
// would be local to this file.
const QString CriteriaSection = QStringLiteral("Criteria");

namespace {

// The value names of the three file times' bounds: CreationFrom, LastAccessWithin, ...
QString timeValueName(int column, const char *bound)
{
    // Reading and writing both build the name here from the column's name, so a changed column
    // name would leave values stored earlier unread.
    return fileTimeName(column).remove(u' ') + QLatin1String(bound);
}

// Missing or empty text leaves the target as it was. Text that does not parse does too, and adds a
// failure that names the value.
template <typename T>
void readOptional(SettingsReader &reader, const QString &name, std::optional<T> &target,
                  Parsed<T> (*parse)(const QString &))
{
    const std::optional<QString> text = reader.readText(name);
    if (!text || text->isEmpty())
        return;
    Parsed<T> parsed = parse(*text);
    if (parsed.value)
        target = parsed.value;
    else
        reader.addFailure(QStringLiteral("%1 (%2)").arg(parsed.error, name));
}

template <typename T>
QString optionalText(const std::optional<T> &value, QString (*text)(T))
{
    return value ? text(*value) : QString();
}

// QString::number also takes a base, so it does not fit optionalText's pointer to a function of
// one argument; this wrapper does.
QString bytesText(qint64 bytes)
{
    return QString::number(bytes);
}

QString numberText(int number)
{
    return QString::number(number);
}

} // namespace

SearchCriteria readCriteria(SettingsReader &reader)
{
    SearchCriteria criteria;
    readOptional(reader, QStringLiteral("MinSize"), criteria.minSize, parseSize);
    readOptional(reader, QStringLiteral("MaxSize"), criteria.maxSize, parseSize);
    for (int column = 0; column < DateColumnCount; ++column) {
        FileTimeBounds &bounds = criteria.times[std::size_t(column)];
        readOptional(reader, timeValueName(column, "From"), bounds.fromDay, parseDay);
        readOptional(reader, timeValueName(column, "To"), bounds.toDay, parseDay);
        readOptional(reader, timeValueName(column, "Within"), bounds.withinDays, parseDays);
        readOptional(reader, timeValueName(column, "OlderThan"), bounds.olderThanDays, parseDays);
        // A stored range that runs backwards is dropped whole rather than searched as empty.
        if (bounds.fromDay && bounds.toDay && *bounds.toDay < *bounds.fromDay) {
            // The message is taken before the resets, while criteria still holds the backward
            // range it describes.
            reader.addFailure(*criteriaProblem(criteria));
            bounds.fromDay.reset();
            bounds.toDay.reset();
        }
    }
    // Equal bounds pass, so 100 to 100 is kept, while 200 to 100 loses both.
    if (criteria.minSize && criteria.maxSize && *criteria.minSize > *criteria.maxSize) {
        reader.addFailure(*criteriaProblem(criteria));
        criteria.minSize.reset();
        criteria.maxSize.reset();
    }
    const qint32 count = reader.readInteger(QStringLiteral("ExcludeCount"), 0);
    // Numbers start at 1: a count of 2 reads Exclude1 and Exclude2, and zero or less reads none.
    // The cap bounds the loop when the stored count is absurdly large. A missing number is skipped
    // without a failure.
    for (qint32 i = 1; i <= count && i <= 10000; ++i) {
        const QString name = QStringLiteral("Exclude%1").arg(i);
        const std::optional<QString> text = reader.readText(name);
        if (!text)
            continue;
        const Parsed<QByteArray> exclusion = parseExclusion(text->toUtf8());
        if (exclusion.value)
            criteria.exclusions.append(*exclusion.value);
        else
            reader.addFailure(QStringLiteral("%1 (%2)").arg(exclusion.error, name));
    }
    criteria.enterHidden = reader.readBoolean(QStringLiteral("EnterHidden"), false);
    criteria.oneFileSystem = reader.readBoolean(QStringLiteral("OneFileSystem"), false);
    ContentCriterion &content = criteria.content;
    content.text = reader.readText(QStringLiteral("ContainingText")).value_or(QString());
    content.regex = reader.readBoolean(QStringLiteral("ContainingRegex"), false);
    content.caseSensitive = reader.readBoolean(QStringLiteral("ContainingCase"), false);
    content.latin1 = reader.readBoolean(QStringLiteral("ContainingLatin1"), false);
    content.binary = reader.readBoolean(QStringLiteral("ContainingBinary"), false);
    // Clearing the text is enough to turn the content test off; the flags keep their stored
    // values.
    if (const std::optional<QString> problem = contentProblem(content)) {
        reader.addFailure(QStringLiteral("%1 (ContainingText)").arg(*problem));
        content.text.clear();
    }
    return criteria;
}

void writeCriteria(SettingsWriter &writer, const SearchCriteria &criteria)
{
    // The plain search leaves the registry as it was: the key appears with the first criterion.
    writer.beginSection(CriteriaSection, !criteria.isActive());
    // Bounds that are not set are written too, so empty text replaces what an earlier save left.
    writer.writeText(QStringLiteral("MinSize"), optionalText(criteria.minSize, bytesText));
    writer.writeText(QStringLiteral("MaxSize"), optionalText(criteria.maxSize, bytesText));
    for (int column = 0; column < DateColumnCount; ++column) {
        const FileTimeBounds &bounds = criteria.times[std::size_t(column)];
        writer.writeText(timeValueName(column, "From"), optionalText(bounds.fromDay, dayText));
        writer.writeText(timeValueName(column, "To"), optionalText(bounds.toDay, dayText));
        writer.writeText(timeValueName(column, "Within"), optionalText(bounds.withinDays, numberText));
        writer.writeText(timeValueName(column, "OlderThan"), optionalText(bounds.olderThanDays, numberText));
    }
    // Reading stops at this count: after a list shrinks from 5 to 2, values left as Exclude3 to
    // Exclude5 are not read.
    writer.writeInteger(QStringLiteral("ExcludeCount"), qint32(criteria.exclusions.size()));
    for (qsizetype i = 0; i < criteria.exclusions.size(); ++i)
        writer.writeText(QStringLiteral("Exclude%1").arg(i + 1), QString::fromUtf8(criteria.exclusions[i]));
    writer.writeBoolean(QStringLiteral("EnterHidden"), criteria.enterHidden);
    writer.writeBoolean(QStringLiteral("OneFileSystem"), criteria.oneFileSystem);
    writer.writeText(QStringLiteral("ContainingText"), criteria.content.text);
    writer.writeBoolean(QStringLiteral("ContainingRegex"), criteria.content.regex);
    writer.writeBoolean(QStringLiteral("ContainingCase"), criteria.content.caseSensitive);
    writer.writeBoolean(QStringLiteral("ContainingLatin1"), criteria.content.latin1);
    writer.writeBoolean(QStringLiteral("ContainingBinary"), criteria.content.binary);
}

} // namespace brindle
