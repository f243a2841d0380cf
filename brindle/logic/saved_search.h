#pragma once

// A search as the Search Spec page sets it up, and its file: `*.brindle-search`, UTF-8 text,
// one `key=value` a line (README, "Saved searches"). Values are bytes: a backslash, a control
// character and every byte that is not part of valid UTF-8 are written `\\` or `\xHH`, so a
// folder path that is not UTF-8 comes back exactly. Ages ("in the last 30 days") stay ages in
// the file and are worked out when the search runs.

#include "brindle/logic/search_criteria.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace brindle {

// The format version this program writes and the newest it reads.
inline constexpr int SavedSearchVersion = 1;
// The file name suffix of a saved search, without the dot.
extern const QString SavedSearchSuffix; // "brindle-search"

struct SavedSearch {
    QList<QByteArray> folders; // absolute, in list order
    QByteArray patterns = "*.*";
    // The date condition: the file time (0 to 2, -1 none) and the comparison (DateComparison,
    // -1 none) of the filter, and its day (a day number).
    int filterColumn = -1;
    int filterComparison = -1;
    int filterDay = 0;
    bool includeSubfolders = false;
    bool pagePause = false;
    SearchCriteria criteria;

    bool operator==(const SavedSearch &) const = default;
};

// The file's text.
QByteArray savedSearchText(const SavedSearch &search);

// The search a file's text gives, or the message naming the first line that does not read
// ("Line 4: ..."), a file from a newer version included.
Parsed<SavedSearch> parseSavedSearch(const QByteArray &text);

// Reads and parses the saved search `file`; the message names the file and the problem. Blocks on
// the file's file system.
Parsed<SavedSearch> readSavedSearchFile(const QString &file);

// A value as the file writes it, and back (nothing for a bad escape).
QByteArray escapedValue(const QByteArray &bytes);
std::optional<QByteArray> unescapedValue(const QByteArray &text);

// The one-line form a recent search is kept in (the file's lines joined by tabs, which a value
// never holds unescaped), and back.
QString recentSearchText(const SavedSearch &search);
Parsed<SavedSearch> parseRecentSearch(const QString &text);

// What the Recent Searches menu calls a search: its patterns and first folder.
QString recentSearchCaption(const SavedSearch &search);

// `list` with `item` put first and any other entry equal to it (`sameItem`) removed, cut to
// `limit` entries.
template <typename T, typename Same>
QList<T> withNewest(QList<T> list, const T &item, qsizetype limit, Same sameItem)
{
    list.removeIf([&](const T &entry) { return sameItem(entry, item); });
    list.prepend(item);
    if (list.size() > limit)
        list.resize(limit);
    return list;
}

// The Find field's history with `pattern` searched last: newest first, no two the same
// ignoring case, at most PatternHistoryLimit.
inline constexpr qsizetype PatternHistoryLimit = 20;
QStringList withSearchedPattern(const QStringList &history, const QString &pattern);

inline constexpr qsizetype RecentSearchLimit = 10;

} // namespace brindle
