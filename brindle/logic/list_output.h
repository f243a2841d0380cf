#pragma once

// The records `Brindle --list` prints for each file found, in its four formats.

#include "brindle/logic/file_dates.h"
#include "brindle/logic/result_row.h"

#include <QByteArray>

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

// What comes before the first record: csv's header line (with a match field in a search for
// text), nothing for the others.
QByteArray listHeader(ListFormat format, bool withMatch = false);

// One file's record, with its line end:
//  paths  the path's bytes, then a newline, or a NUL with `nulEnded`;
//  tsv    path, size, creation, last access, last write, tab-separated; a tab, newline, carriage
//         return or backslash in the path written as \t, \n, \r, \\ so a record stays one line;
//  csv    the same fields, RFC 4180 (a field with a comma, quote or line break quoted), CR LF;
//  json   one object a line with path (or path_bytes in base64 for a path that is not UTF-8),
//         size, created, accessed, written.
// Dates are local ISO 8601 to the second ("2020-01-01T12:00:00"); one that names no calendar
// date is empty (json: null). A file with a match has one field more, last: in tsv and csv its
// line number, a colon and the line (as grep -n shows it), in json "match" with "line" and "text".
QByteArray listRecord(ListFormat format, bool nulEnded, const ListedFile &file);

} // namespace brindle
