#pragma once

// The records `Brindle --list` prints for each file found, in its four formats.

#include "brindle/logic/file_dates.h"
#include "brindle/logic/result_row.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <functional>
#include <optional>

namespace brindle {

enum class ListFormat { Paths, Tsv, Csv, Json };

// One file found: the exact bytes of its path, its size and its three local dates.
struct ListedFile {
    QByteArray path;
    qint64 size = 0;
    FileDates dates{};
    std::optional<RowMatch> match; // the line found, in a search for text
};

// Appends the text isoDateTime gives for a date value, byte for byte the same, without its
// formatting and allocations: the calendar date of each day met is remembered (a few days at
// a time, as the three dates of one file differ), the time of day is plain arithmetic.
class IsoDateText {
public:
    void append(QByteArray &out, platform::DateTime value);

private:
    struct Day {
        double day = std::numeric_limits<double>::quiet_NaN(); // the value truncated; NaN: none yet
        bool valid = false;                                     // the day names a calendar date
        char text[10] = {};                                     // YYYY-MM-DD
    };
    static constexpr std::size_t DayCount = 16; // placed by the top four bits of a hash
    std::array<Day, DayCount> m_days{};
};

// Writes records into a buffer of its own and hands it to `out` in pieces of about FlushSize
// bytes, so a long listing costs one write a piece rather than one a file. Call flush before
// anything else is written to the same place, and at the end.
//
// The records, each with its line end:
//  paths  the path's bytes, then a newline, or a NUL with `nulEnded`;
//  tsv    path, size, creation, last access, last write, tab-separated; a tab, newline, carriage
//         return or backslash in the path written as \t, \n, \r, \\ so a record stays one line;
//  csv    a header line first (with a match field in a search for text); the same fields,
//         RFC 4180 (a field with a comma, quote or line break quoted), CR LF;
//  json   one object a line with path (or path_bytes in base64 for a path that is not UTF-8),
//         size, created, accessed, written.
// Dates are local ISO 8601 to the second ("2020-01-01T12:00:00"); one that names no calendar
// date is empty (json: null). A file with a match has one field more, last: in tsv and csv its
// line number, a colon and the line (as grep -n shows it), in json "match" with "line" and "text".
class ListWriter {
public:
    static constexpr qsizetype FlushSize = 256 * 1024;

    ListWriter(ListFormat format, bool nulEnded, std::function<void(const QByteArray &)> out);

    // What comes before the first record: csv's header line, nothing for the others.
    void header(bool withMatch);
    // One file's record; its path is `directory` followed by `name`.
    void add(QByteArrayView directory, QByteArrayView name, qint64 size, const FileDates &dates,
             const RowMatch *match = nullptr);
    void add(const ListedFile &file) { add(file.path, {}, file.size, file.dates, file.match ? &*file.match : nullptr); }
    void flush();

private:
    void appendPath();
    void appendDate(platform::DateTime value) { m_dates.append(m_buffer, value); }
    void appendJsonDate(platform::DateTime value);

    ListFormat m_format;
    bool m_nulEnded;
    std::function<void(const QByteArray &)> m_out;
    QByteArray m_buffer;
    QByteArray m_path; // csv's and json's path, its room kept from record to record
    IsoDateText m_dates;
};

} // namespace brindle
