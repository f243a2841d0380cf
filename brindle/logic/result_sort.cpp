#include "brindle/logic/result_sort.h"

#include "brindle/logic/result_model.h"
#include "platform/fs/paths.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <thread>

namespace brindle {

SortOrder sortAfterHeaderClick(SortOrder last, ResultColumn clicked)
{
    if (clicked == last.column)
        return {clicked, !last.descending};
    // The largest files are the ones looked for first.
    return {clicked, clicked == ResultColumn::Size};
}

QCollator makeNameCollator(const QLocale &locale)
{
    const bool isC = locale.language() == QLocale::C;
    QCollator collator(isC ? QLocale(QLocale::English, QLocale::UnitedStates) : locale);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

namespace {

// Below this many rows one thread makes the keys: starting more would cost more than it saves.
constexpr int RowsPerWorker = 20'000;
constexpr int MaxWorkers = 8;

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

// Sorts by day with one plain integer a row: the day's rank above the row's position, so level
// days keep their order in either direction with no comparison function.
std::vector<int> orderByDays(int count, bool descending, const std::function<double(int)> &dayOf)
{
    std::vector<quint64> keyed;
    keyed.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const double day = dayOf(i); // a whole day, or -inf for none
        const quint32 rank =
            std::isinf(day) ? 0u : quint32(std::clamp(day, -2147483647.0, 2147483647.0) + 2147483648.0);
        keyed.push_back(quint64(descending ? ~rank : rank) << 32 | quint32(i));
    }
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
    std::vector<std::pair<quint64, int>> keyed;
    keyed.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        keyed.emplace_back(sizeOf(i), i);
    std::sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
        if (a.first != b.first)
            return descending ? a.first > b.first : a.first < b.first;
        return a.second < b.second;
    });
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const auto &entry : keyed)
        order.push_back(entry.second);
    return order;
}

// A collator of the same settings with a state of its own, for a worker thread.
QCollator ownCollator(const QCollator &like)
{
    QCollator collator(like.locale());
    collator.setCaseSensitivity(like.caseSensitivity());
    collator.setNumericMode(like.numericMode());
    collator.setIgnorePunctuation(like.ignorePunctuation());
    return collator;
}


// Runs part(0) .. part(parts - 1), all but the first on worker threads, and waits for them all.
// An error in any part is raised here once every part has ended.
void runParts(int parts, const std::function<void(int)> &part)
{
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(parts));
    const auto guarded = [&](int index) {
        try {
            part(index);
        } catch (...) {
            errors[std::size_t(index)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (int index = 1; index < parts; ++index) {
        try {
            workers.emplace_back(guarded, index);
        } catch (const std::system_error &) {
            guarded(index); // no thread to be had: the part runs here
        }
    }
    guarded(0);
    for (std::thread &worker : workers)
        worker.join();
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);
}

// Sorts by the collation keys of the captions: the keys, the bulk of the cost, are made and
// sorted in parts on worker threads, then the parts are merged pairwise, each round in parallel.
// The sorts and merges move row indexes, not keys, which would each cost a reference count
// taken and given back at every move. `captionOf` is called from several threads at once.
std::vector<int> orderByNames(int count, bool descending, const QCollator &collator,
                              const std::function<QString(int)> &captionOf)
{
    std::vector<const QCollatorSortKey *> keyOf(static_cast<std::size_t>(count));
    // Level keys keep their rows' present order, in either direction.
    const auto less = [&](int a, int b) {
        const int c = keyOf[std::size_t(a)]->compare(*keyOf[std::size_t(b)]);
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return a < b;
    };
    const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
    const int parts = std::clamp(count / RowsPerWorker, 1, std::min(hardware, MaxWorkers));
    std::vector<std::vector<QCollatorSortKey>> keys(static_cast<std::size_t>(parts));
    std::vector<std::vector<int>> sorted(static_cast<std::size_t>(parts));
    runParts(parts, [&](int part) {
        const QCollator own = ownCollator(collator);
        const int first = int(qint64(count) * part / parts), last = int(qint64(count) * (part + 1) / parts);
        std::vector<QCollatorSortKey> &made = keys[std::size_t(part)];
        made.reserve(std::size_t(last - first));
        for (int i = first; i < last; ++i)
            made.push_back(own.sortKey(captionOf(i)));
        std::vector<int> &rows = sorted[std::size_t(part)];
        rows.reserve(made.size());
        for (int i = first; i < last; ++i) {
            keyOf[std::size_t(i)] = &made[std::size_t(i - first)];
            rows.push_back(i);
        }
        std::sort(rows.begin(), rows.end(), less);
    });
    while (sorted.size() > 1) {
        std::vector<std::vector<int>> merged((sorted.size() + 1) / 2);
        runParts(int(merged.size()), [&](int pair) {
            const std::size_t a = 2 * std::size_t(pair), b = a + 1;
            if (b == sorted.size()) {
                merged[std::size_t(pair)] = std::move(sorted[a]);
                return;
            }
            std::vector<int> &out = merged[std::size_t(pair)];
            out.reserve(sorted[a].size() + sorted[b].size());
            std::merge(sorted[a].begin(), sorted[a].end(), sorted[b].begin(), sorted[b].end(),
                       std::back_inserter(out), less);
            sorted[a] = {};
            sorted[b] = {};
        });
        sorted = std::move(merged);
    }
    return std::move(sorted.front());
}

// The rows upside down, but runs of rows for which samePath holds keep their order.
std::vector<int> turnedOver(int count, const std::function<bool(int, int)> &samePath)
{
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[std::size_t(i)] = count - 1 - i;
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
    Q_ASSERT(order.column < ResultColumn::Match);
    const int count = int(rows.size());
    if (order.column == ResultColumn::Name)
        return orderByNames(count, order.descending, collator,
                            [&](int i) { return platform::displayPath(rows[std::size_t(i)].path); });
    if (order.column == ResultColumn::Size)
        return orderBySizes(count, order.descending, [&](int i) { return rows[std::size_t(i)].size; });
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
    if (input.turnOver) {
        return turnedOver(int(names.rows.size()), [&](int a, int b) {
            return names.rows[std::size_t(a)].folder == names.rows[std::size_t(b)].folder
                && names.name(std::size_t(a)) == names.name(std::size_t(b));
        });
    }
    // A caption is its folder's caption and its name's (the folder ends in '/', so the two
    // decode apart as they do together); each folder's is made once.
    std::vector<QString> folders;
    folders.reserve(names.folders.size());
    for (const QByteArray &folder : names.folders)
        folders.push_back(platform::displayPath(folder));
    return orderByNames(int(names.rows.size()), input.order.descending, collator, [&](int row) {
        return folders[names.rows[std::size_t(row)].folder]
            + platform::displayPath(names.name(std::size_t(row)).toByteArray());
    });
}

std::vector<int> reversedOrder(const ResultModel &model)
{
    return turnedOver(model.rowCount(), [&](int a, int b) { return model.samePath(a, b); });
}

namespace {

// Carries the selection across `reorder`, which puts the rows in `order` (rows past its end stay).
void keepSelection(ResultModel &model, QItemSelectionModel &selection, const std::vector<int> &order,
                   const std::function<void()> &reorder)
{
    std::vector<bool> wasSelected(std::size_t(model.rowCount()));
    for (const QItemSelectionRange &range : selection.selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            wasSelected[std::size_t(row)] = true;
    }
    selection.clearSelection();
    reorder();

    QItemSelection runs;
    const int lastColumn = model.columnCount() - 1;
    const auto selectedAt = [&](std::size_t row) {
        return wasSelected[row < order.size() ? std::size_t(order[row]) : row];
    };
    for (std::size_t row = 0; row < wasSelected.size();) {
        if (!selectedAt(row)) {
            ++row;
            continue;
        }
        const std::size_t first = row;
        while (row < wasSelected.size() && selectedAt(row))
            ++row;
        runs.append(QItemSelectionRange(model.index(int(first), 0), model.index(int(row) - 1, lastColumn)));
    }
    selection.select(runs, QItemSelectionModel::Select);
}

} // namespace

PreparedSort prepareSort(const SortInput &input, ResultModel::Reordering rows, const QCollator &collator)
{
    PreparedSort sort{sortedOrder(input, collator), std::move(rows)};
    sort.rows.arrange(sort.order);
    return sort;
}

void applyOrder(ResultModel &model, QItemSelectionModel &selection, const std::vector<int> &order)
{
    keepSelection(model, selection, order, [&] { model.reorder(order); });
}

void applyOrder(ResultModel &model, QItemSelectionModel &selection, PreparedSort &&sort)
{
    keepSelection(model, selection, sort.order, [&] { model.reorder(std::move(sort.rows)); });
}

} // namespace brindle
