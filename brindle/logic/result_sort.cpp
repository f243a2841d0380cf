/*
 * Works out where each result row goes when the list is sorted by name, size or day; entry i of an
 * order is the index of the row that moves to position i. An order comes either straight from a
 * span of rows or from a SortInput copied out of the model, which sortedOrder then sorts or, for
 * turnOver, merely turns upside down. prepareSort puts a copy of the rows into the order found,
 * and applyOrder passes an order and the arranged rows to ListReorder, which changes the model.
 * The sorts by size and day make the row's position part of the key, so level rows never change
 * places.
 */
#include "brindle/logic/result_sort.h"

#include "brindle/logic/list_reorder.h"
#include "brindle/logic/name_order.h"
#include "brindle/logic/result_model.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace brindle {

SortOrder sortAfterHeaderClick(SortOrder last, ResultColumn clicked)
{
    // From Name ascending, a click on Size gives {Size, true} and a second click {Size, false}.
    if (clicked == last.column)
        return {clicked, !last.descending};
    // The largest files are the ones looked for first.
    return {clicked, clicked == ResultColumn::Size};
}

QCollator makeNameCollator(const QLocale &locale)
{
    const bool isC = locale.language() == QLocale::C;
    QCollator collator(isC ? QLocale(QLocale::English, QLocale::UnitedStates) : locale);
    // Without this, names that differ only in case could compare level and would stay in whatever
    // order they were listed.
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

namespace {

// The day of a value as a number that orders like the days: the whole part (the fraction counts
// forward from midnight on either side of the epoch), and below every day for NaN.
double dayKey(platform::DateTime value)
{
    // trunc, not floor: -1.75 is 18:00 on day -1, and floor would move it to day -2.
    return std::isnan(value) ? -std::numeric_limits<double>::infinity() : std::trunc(value);
}

int compareDays(double a, double b)
{
    // Two values of -inf are neither greater nor less, so rows without a day come out level;
    // subtracting them would give NaN.
    return (a > b) - (a < b);
}

// Sorts by day with one plain integer a row: the day's rank above the row's position, so level
// days keep their order in either direction with no comparison function.
std::vector<int> orderByDays(int count, bool descending, const std::function<double(int)> &dayOf)
{
    std::vector<quint64> keyed;
    keyed.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const double day = dayOf(i); // a whole day, or -inf for none
        // Finite days map to 1 and up (day 0 to 2147483648), which leaves rank 0 to the rows
        // without a day. The clamp keeps the cast within 32 bits.
        const quint32 rank =
            std::isinf(day) ? 0u : quint32(std::clamp(day, -2147483647.0, 2147483647.0) + 2147483648.0);
        // Only the rank is inverted for a descending sort, not the position. Days 5, 5, 7 get the
        // inverted ranks 2147483642, 2147483642, 2147483640, so the order is 2, 0, 1.
        keyed.push_back(quint64(descending ? ~rank : rank) << 32 | quint32(i));
    }
    // The position makes each key unique, so an unstable sort is enough.
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const quint64 key : keyed)
        order.push_back(int(quint32(key)));
    return order;
}

// Sorts by size; level sizes keep their order in either direction.
std::vector<int> orderBySizes(int count, bool descending, const std::function<quint64(int)> &sizeOf)
{
    // A size can use all 64 bits, which leaves no room to pack the position beside it as
    // orderByDays does.
    std::vector<std::pair<quint64, int>> keyed;
    keyed.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        keyed.emplace_back(sizeOf(i), i);
    std::sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
        if (a.first != b.first)
            return descending ? a.first > b.first : a.first < b.first;
        // The position ascends in both directions: sizes 10, 30, 10 descending give 1, 0, 2.
        return a.second < b.second;
    });
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const auto &entry : keyed)
        order.push_back(entry.second);
    return order;
}

// The rows upside down, but runs of rows for which samePath holds keep their order.
std::vector<int> turnedOver(int count, const std::function<bool(int, int)> &samePath)
{
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[std::size_t(i)] = count - 1 - i;
    // For rows A, B, B, C the reversed order is 3, 2, 1, 0; the run 2, 1 is reversed once more,
    // giving 3, 1, 2, 0. Only neighbours are compared, so equal paths must already stand together.
    for (auto run = order.begin(); run != order.end();) {
        auto end = run + 1;
        while (end != order.end() && samePath(*(end - 1), *end))
            ++end;
        std::reverse(run, end);
        run = end;
    }
    return order;
}

} // namespace

int compareDates(platform::DateTime a, platform::DateTime b)
{
    return compareDays(dayKey(a), dayKey(b));
}

std::vector<int> sortedOrder(std::span<const ResultRow> rows, SortOrder order,
                             const QCollator &collator)
{
    // Whatever is neither Name nor Size is taken for a date column further down, so Match must not
    // get here.
    Q_ASSERT(order.column < ResultColumn::Match);
    const int count = int(rows.size());
    if (order.column == ResultColumn::Name)
        return orderByCaptions(count, order.descending, collator,
                               [&](int i) { return CaptionBytes{rows[std::size_t(i)].path, {}}; });
    if (order.column == ResultColumn::Size)
        return orderBySizes(count, order.descending, [&](int i) { return rows[std::size_t(i)].size; });
    // Date columns count from 1, after Name, while the dates array counts from 0.
    const auto date = static_cast<std::size_t>(order.column) - 1;
    return orderByDays(count, order.descending, [&](int i) { return dayKey(rows[std::size_t(i)].dates[date]); });
}

std::vector<int> sortedOrder(const ResultModel &model, SortOrder order, const QCollator &collator)
{
    return sortedOrder(sortInput(model, order), collator);
}

SortInput sortInput(const ResultModel &model, SortOrder order, bool turnOver)
{
    Q_ASSERT(order.column < ResultColumn::Match);
    // Only the vector that belongs to the column is filled below; the others stay empty, and
    // sortedOrder takes its row count from the filled one.
    SortInput input{order, {}, {}, {}, turnOver};
    if (order.column == ResultColumn::Name) {
        input.names = model.nameList();
        return input;
    }
    if (order.column == ResultColumn::Size) {
        input.sizes.reserve(std::size_t(model.rowCount()));
        for (int row = 0; row < model.rowCount(); ++row)
            input.sizes.push_back(model.sizeAt(row));
        return input;
    }
    const int date = int(order.column) - 1;
    input.days.reserve(std::size_t(model.rowCount()));
    for (int row = 0; row < model.rowCount(); ++row)
        input.days.push_back(model.dayAt(row, date));
    return input;
}

std::vector<int> sortedOrder(const SortInput &input, const QCollator &collator)
{
    if (input.order.column == ResultColumn::Size)
        return orderBySizes(int(input.sizes.size()), input.order.descending,
                            [&](int row) { return input.sizes[std::size_t(row)]; });
    if (input.order.column != ResultColumn::Name)
        return orderByDays(int(input.days.size()), input.order.descending,
                           [&](int row) { return input.days[std::size_t(row)]; });
    const ResultModelNames &names = input.names;
    // The direction is not looked at here: the result is the reverse of how the rows stand, so
    // they must already be sorted by Name. For the other columns turnOver has no effect.
    if (input.turnOver) {
        return turnedOver(int(names.rows.size()), [&](int a, int b) {
            return names.rows[std::size_t(a)].folder == names.rows[std::size_t(b)].folder
                && names.name(std::size_t(a)) == names.name(std::size_t(b));
        });
    }
    return orderByCaptions(int(names.rows.size()), input.order.descending, collator, [&](int row) {
        return CaptionBytes{names.folders[names.rows[std::size_t(row)].folder], names.name(std::size_t(row))};
    });
}

std::vector<int> reversedOrder(const ResultModel &model)
{
    return turnedOver(model.rowCount(), [&](int a, int b) { return model.samePath(a, b); });
}

PreparedSort prepareSort(const SortInput &input, ResultModel::Reordering rows, const QCollator &collator)
{
    // The rows must have been copied from the model in the same state as the input, since the
    // order refers to them by position.
    PreparedSort sort{sortedOrder(input, collator), std::move(rows)};
    sort.rows.arrange(sort.order);
    return sort;
}

void applyOrder(ResultModel &model, QItemSelectionModel &selection, const std::vector<int> &order)
{
    PreparedSort sort{order, model.copyRows()};
    sort.rows.arrange(order);
    ListReorder reorder(model, selection);
    reorder.apply(std::move(sort));
    reorder.finish();
}

} // namespace brindle
