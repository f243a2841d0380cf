#include "brindle/logic/result_sort.h"

#include "brindle/logic/result_model.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brindle {

SortOrder sortAfterHeaderClick(SortOrder last, ResultColumn clicked)
{
    return {clicked, clicked == last.column ? !last.descending : false};
}

QCollator makeNameCollator(const QLocale &locale)
{
    const bool isC = locale.language() == QLocale::C;
    QCollator collator(isC ? QLocale(QLocale::English, QLocale::UnitedStates) : locale);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

namespace {

// The day of a value as a number that orders like the days: the whole part (the fraction counts
// forward from midnight on either side of the epoch), and below every day for NaN.
double dayKey(platform::DateTime value)
{
    return std::isnan(value) ? -std::numeric_limits<double>::infinity() : std::trunc(value);
}

int compareDays(double a, double b)
{
    return (a > b) - (a < b);
}

// Sorts positions by keys, keeping positions with level keys in their present order. Each key
// travels with its position, so the comparisons read neighbouring memory.
template <typename Key, typename Compare>
std::vector<int> orderByKeys(std::vector<std::pair<Key, int>> keyed, bool descending,
                             Compare compare)
{
    std::sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
        const int c = compare(a.first, b.first);
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return a.second < b.second;
    });
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const auto &entry : keyed)
        order.push_back(entry.second);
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
    if (order.column == ResultColumn::Name) {
        std::vector<std::pair<QCollatorSortKey, int>> keyed;
        keyed.reserve(rows.size());
        for (const ResultRow &row : rows)
            keyed.emplace_back(collator.sortKey(platform::displayPath(row.path)), int(keyed.size()));
        const auto compare = [](const QCollatorSortKey &a, const QCollatorSortKey &b) {
            return a.compare(b);
        };
        return orderByKeys(std::move(keyed), order.descending, compare);
    }

    Q_ASSERT(order.column != ResultColumn::Count);
    const auto date = static_cast<std::size_t>(order.column) - 1;
    std::vector<std::pair<double, int>> keyed;
    keyed.reserve(rows.size());
    for (const ResultRow &row : rows)
        keyed.emplace_back(dayKey(row.dates[date]), int(keyed.size()));
    return orderByKeys(std::move(keyed), order.descending, compareDays);
}

void applyOrder(ResultModel &model, QItemSelectionModel &selection, const std::vector<int> &order)
{
    std::vector<bool> wasSelected(order.size());
    for (const QItemSelectionRange &range : selection.selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            wasSelected[std::size_t(row)] = true;
    }
    selection.clearSelection();
    model.reorder(order);

    QItemSelection runs;
    const int lastColumn = model.columnCount() - 1;
    for (std::size_t row = 0; row < order.size();) {
        if (!wasSelected[std::size_t(order[row])]) {
            ++row;
            continue;
        }
        const std::size_t first = row;
        while (row < order.size() && wasSelected[std::size_t(order[row])])
            ++row;
        runs.append(QItemSelectionRange(model.index(int(first), 0), model.index(int(row) - 1, lastColumn)));
    }
    selection.select(runs, QItemSelectionModel::Select);
}

} // namespace brindle
