/*
 * Keeps the pattern history and the recent searches as numbered texts, both through the same two
 * helpers. The read functions expect a reader already standing in the right section, while the
 * write functions open the section themselves. A recent search passes through its one-line text
 * form in both directions, and one that does not parse is left out and recorded on the reader.
 */
#include "brindle/logic/search_history_settings.h"

namespace brindle {

const QString PatternHistorySection = QStringLiteral("PatternHistory");
const QString RecentSearchesSection = QStringLiteral("RecentSearches");

namespace {

// The texts of Name1 to NameN, N the stored Count cut to `limit`; missing ones are skipped.
QStringList readTexts(SettingsReader &reader, const QString &name, qsizetype limit)
{
    QStringList texts;
    const qint32 count = reader.readInteger(QStringLiteral("Count"), 0);
    // The names count from 1, and with a missing or negative Count the loop does not run.
    for (qint32 i = 1; i <= count && i <= limit; ++i) {
        if (const std::optional<QString> text = reader.readText(name + QString::number(i)))
            texts << *text;
    }
    return texts;
}

void writeTexts(SettingsWriter &writer, const QString &section, const QString &name, const QStringList &texts)
{
    writer.beginSection(section, texts.isEmpty());
    // readTexts goes by Count, so it ignores any higher-numbered values. The list is written
    // whole; the limits apply on reading.
    writer.writeInteger(QStringLiteral("Count"), qint32(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        writer.writeText(name + QString::number(i + 1), texts[i]);
}

} // namespace

QStringList readPatternHistory(SettingsReader &reader)
{
    QStringList history;
    for (const QString &pattern : readTexts(reader, QStringLiteral("Pattern"), PatternHistoryLimit)) {
        // The limit was applied before this, so a dropped empty pattern is not made up for by a
        // later one.
        if (!pattern.isEmpty())
            history << pattern;
    }
    return history;
}

QList<SavedSearch> readRecentSearches(SettingsReader &reader)
{
    QList<SavedSearch> searches;
    const QStringList texts = readTexts(reader, QStringLiteral("Search"), RecentSearchLimit);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const Parsed<SavedSearch> search = parseRecentSearch(texts[i]);
        if (search.value)
            searches << *search.value;
        else
            reader.addFailure(QStringLiteral("%1 (Search%2)").arg(search.error).arg(i + 1));
    }
    return searches;
}

void writePatternHistory(SettingsWriter &writer, const QStringList &history)
{
    writeTexts(writer, PatternHistorySection, QStringLiteral("Pattern"), history);
}

void writeRecentSearches(SettingsWriter &writer, const QList<SavedSearch> &searches)
{
    QStringList texts;
    for (const SavedSearch &search : searches)
        texts << recentSearchText(search);
    writeTexts(writer, RecentSearchesSection, QStringLiteral("Search"), texts);
}

} // namespace brindle
