#pragma once

// The result list written out as a CSV file for spreadsheets and scripts.

#include "brindle/logic/result_model.h"
#include "brindle/logic/result_row.h"

#include <QByteArray>
#include <QString>

#include <span>

namespace brindle {

// A date-time value as local ISO 8601 date and time of day to the second ("2024-03-05T14:07:09");
// empty for a value that names no calendar date.
QString isoDateTime(platform::DateTime value);

// The rows in their order as CSV (RFC 4180), UTF-8 without a byte-order mark: the header record
// "Path,Creation,Last Access,Last Write", then one record per row, each ending in CR LF. The
// path is written as the list shows it, so a name that is not UTF-8 stays valid text; the dates
// as isoDateTime gives them. A field holding a comma, a quote, a CR or a LF is put in quotes,
// its quotes doubled.
QByteArray resultsCsv(std::span<const ResultRow> rows);
// The same for the shown rows of the result list.
QByteArray resultsCsv(const ResultModel::Rows &rows);

} // namespace brindle
