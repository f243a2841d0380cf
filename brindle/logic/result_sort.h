#pragma once

#include "brindle/logic/result_model.h"
#include "brindle/logic/result_row.h"

#include <QCollator>
#include <QItemSelectionModel>
#include <QLocale>

#include <span>
#include <vector>

namespace brindle {

using ResultModelNames = ResultModel::NameList;

// The column the result list was sorted by last and in which direction.
struct SortOrder {
    ResultColumn column = ResultColumn::Name;
    bool descending = false;
};

// The order a click on a column header asks for: the column sorted last reverses its direction,
// any other column sorts ascending, but Size, which sorts largest first.
SortOrder sortAfterHeaderClick(SortOrder last, ResultColumn clicked);

// The collator names sort by: the locale's linguistic collation, case-sensitive, so a lower-case
// name sorts before the same name in upper case. The C locale has no collation of its own (Qt
// compares code points there, upper case first); it uses the English one instead.
QCollator makeNameCollator(const QLocale &locale = QLocale::system());

// -1, 0 or 1 as the day of a is before, the same as or after the day of b. The list shows dates
// only, so the time of day does not count. A time that could not be converted (NaN) sorts before
// every day and level with another such.
int compareDates(platform::DateTime a, platform::DateTime b);

// The order that sorts rows by order.column, descending or not: result[i] is the index in rows of
// the row that goes to position i. Names compare by collator, dates by compareDates. Rows that
// compare level keep their present relative order, in either direction. Sizes compare by value. Each row's key (a
// collation key or a day) is computed once per sort, not at each comparison; the collation
// keys of a long list are computed and sorted in parts on worker threads, which are done when
// this returns.
std::vector<int> sortedOrder(std::span<const ResultRow> rows, SortOrder order,
                             const QCollator &collator);
// The same for the shown rows of `model`.
std::vector<int> sortedOrder(const ResultModel &model, SortOrder order, const QCollator &collator);

// What a sort of the shown rows of a model reads, copied out of it (in a few milliseconds for a
// million rows), so that the sort itself can run on another thread while the model changes: for
// Name each row's folder and name, for a date column each row's day.
// With `turnOver`, the order is reversedOrder's instead, for rows that stand sorted by Name.
struct SortInput {
    SortOrder order;
    ResultModelNames names;
    std::vector<double> days;
    std::vector<quint64> sizes; // for Size, each row's
    bool turnOver = false;
};
SortInput sortInput(const ResultModel &model, SortOrder order, bool turnOver = false);
// The order sortedOrder gives for the model the input was taken from. Safe on any thread.
std::vector<int> sortedOrder(const SortInput &input, const QCollator &collator);

// A sort done away from the model, on any thread: the order, and the model's rows (copied with
// the input) put in it, for ListReorder.
struct PreparedSort {
    std::vector<int> order;
    ResultModel::Reordering rows;
};
PreparedSort prepareSort(const SortInput &input, ResultModel::Reordering rows, const QCollator &collator);

// The order that turns the shown rows of `model` upside down, except that rows of the same path
// keep their relative order. Where the rows stand sorted by name, this is the sort the other way
// at the cost of a pass: only identical paths compare level there (or, rarely, names that
// differ only in characters the collation ignores, which then change places).
std::vector<int> reversedOrder(const ResultModel &model);

// Puts the rows of `model` in `order` (as sortedOrder gives it) as ListReorder does, all of it
// before this returns.
void applyOrder(ResultModel &model, QItemSelectionModel &selection, const std::vector<int> &order);

} // namespace brindle
