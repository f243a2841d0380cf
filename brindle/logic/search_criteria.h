#pragma once

// The criteria a search applies beside the Find pattern and the date filter: several patterns,
// size bounds, day ranges and ages on each file time, folders never entered, hidden folders,
// one file system. One value type serves the More Criteria dialog, the registry and the command
// line; CriteriaMatch is its compiled form that the walk asks, on any thread.

#include "brindle/logic/content_match.h"
#include "brindle/logic/file_dates.h"
#include "platform/fs/wildcard.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace brindle {

// A value read from text, or the message saying why it does not read.
template <typename T>
struct Parsed {
    std::optional<T> value;
    QString error;
};

// The Find field's patterns: the text split on ';', spaces around each part dropped, empty parts
// ignored, each matched by the platform's wildcard rules. A text without ';' is one pattern,
// exactly as typed. A name is matched when any pattern matches it.
class NamePatterns {
public:
    explicit NamePatterns(const QByteArray &text);
    static QList<QByteArray> split(const QByteArray &text);
    bool matches(const char *name, qsizetype length) const;
    bool matches(const QByteArray &name) const { return matches(name.constData(), name.size()); }

private:
    std::vector<platform::WildcardPattern> m_patterns;
};

// Bounds on one of the three file times, by the local day of the time (as the date filter
// compares). Days are day numbers (the whole part of a date-time value). Ages count whole days
// back from today's local midnight: "within 0 days" is today, "within 7 days" today and the seven
// days before, "older than 7 days" the days before those.
struct FileTimeBounds {
    std::optional<int> fromDay; // inclusive
    std::optional<int> toDay;   // inclusive
    std::optional<int> withinDays;
    std::optional<int> olderThanDays;

    bool isActive() const { return fromDay || toDay || withinDays || olderThanDays; }
    bool operator==(const FileTimeBounds &) const = default;
};

struct SearchCriteria {
    std::optional<qint64> minSize; // bytes, inclusive
    std::optional<qint64> maxSize;
    std::array<FileTimeBounds, DateColumnCount> times{}; // creation, last access, last write
    // Folders never entered: a name with wildcards (matched at any depth) or an absolute path.
    QList<QByteArray> exclusions;
    bool enterHidden = false;
    bool oneFileSystem = false;
    // Text the files must hold, tested after every other criterion passed.
    ContentCriterion content;

    // Whether anything differs from the plain search (the defaults).
    bool isActive() const { return *this != SearchCriteria{}; }
    bool operator==(const SearchCriteria &) const = default;
};

// The names of the file times, as the date filter lists them, and as the command line does.
QString fileTimeName(int column);
extern const std::array<const char *, DateColumnCount> FileTimeOptionNames; // created, accessed, written

// A size: a whole or decimal number, then optionally B, K, KB, M, MB, G or GB (1,024-based, any
// case, a space allowed before it).
Parsed<qint64> parseSize(const QString &text);
// A size in the largest unit that gives a whole number: "100 MB", "1536 MB", "1000 bytes";
// parseSize reads it back as the same size.
QString sizeText(qint64 bytes);
// A day written YYYY-MM-DD, as its day number.
Parsed<int> parseDay(const QString &text);
QString dayText(int day);
// A whole number of days, 0 or more.
Parsed<int> parseDays(const QString &text);
// An exclusion as typed: a folder name pattern, or an absolute path (kept without "." steps or a
// trailing '/'). A relative path is refused.
Parsed<QByteArray> parseExclusion(const QByteArray &text);

// The message for criteria that cannot hold together (a range whose end is before its start, a
// minimum size above the maximum), or nothing when they are sound.
std::optional<QString> criteriaProblem(const SearchCriteria &criteria);

// The one-line summary of the active criteria ("Also: size ≥ 100 MB; not in .git, node_modules"),
// empty when none is active. With `today` (a day number), each age also names the day it gives
// ("last write in the last 30 days (from 2024-05-16)").
QString criteriaSummary(const SearchCriteria &criteria, std::optional<int> today = std::nullopt);

// The criteria compiled for one search, with ages resolved against `today` (a day number).
// Immutable once made, so worker threads share it.
class CriteriaMatch {
public:
    CriteriaMatch(const SearchCriteria &criteria, int today);

    bool entersHidden() const { return m_enterHidden; }
    bool staysOnFileSystem() const { return m_oneFileSystem; }
    // Whether the walk enters the subfolder `name` of the folder `parent` (ending in '/'),
    // as far as the exclusions say.
    bool entersFolder(const QByteArray &parent, const char *name, qsizetype length) const;
    // The excluded name pattern or path that keeps `folder` (its path, no trailing '/') out.
    std::optional<QByteArray> exclusionOf(const QByteArray &folder) const;
    // Whether a file of `size` bytes with `dates` passes the size and day bounds.
    bool fileMatches(qint64 size, const FileDates &dates) const;
    // The first bound that leaves the file out, in words, or nothing.
    std::optional<QString> fileRefusal(qint64 size, const FileDates &dates) const;

private:
    struct Days {
        int from, to; // inclusive; INT_MIN and INT_MAX where open
    };
    qint64 m_minSize, m_maxSize;
    std::array<Days, DateColumnCount> m_days;
    std::vector<std::pair<QByteArray, platform::WildcardPattern>> m_names;
    QList<QByteArray> m_paths;
    bool m_enterHidden, m_oneFileSystem;
};

} // namespace brindle
