// Sorts a million result rows by a date column and by name, as a header click does, and prints
// the time beside a plain std::sort of the same keys computed in advance: the difference is what
// computing the keys and keeping level rows in order cost.
#include "brindle/logic/result_model.h"
#include "brindle/logic/result_sort.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr int RowCount = 1'000'000;

// Rows shaped like a search of a large home folder: a few hundred project folders with nested
// subfolders, mixed-case file names, dates spread over thirty years with a time of day.
std::vector<brindle::ResultRow> makeRows()
{
    std::mt19937 random(20240601);
    std::uniform_real_distribution<double> date(32874.0, 43830.0); // 1990 to 2020
    const char *kinds[] = {"src", "Docs", "test", "include", "Build/out", "assets/Images"};
    const char *stems[] = {"main", "Report", "readme", "Makefile", "data_", "IMG_", "notes"};
    const char *exts[] = {".cpp", ".h", ".TXT", ".pdf", ".jpg", ""};

    std::vector<brindle::ResultRow> rows;
    rows.reserve(RowCount);
    for (int i = 0; i < RowCount; ++i) {
        const int folder = i / 40;
        brindle::ResultRow row;
        row.id = quint64(i) + 1;
        row.path = QByteArray("/home/ann/Projects/project") + QByteArray::number(folder / 30) + '/'
            + kinds[folder % 6] + "/part" + QByteArray::number(folder % 30) + '/'
            + stems[random() % 7] + QByteArray::number(random() % 100000) + exts[random() % 6];
        for (double &d : row.dates)
            d = date(random);
        rows.push_back(std::move(row));
    }
    return rows;
}

template <typename F>
double seconds(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

void report(const char *what, double ours, double plain, double goal)
{
    std::printf("%-22s %7.3f s   plain std::sort of precomputed keys %7.3f s   ratio %5.2f   "
                "goal < %.0f s: %s\n",
                what, ours, plain, ours / plain, goal, ours < goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::vector<brindle::ResultRow> rows = makeRows();
    const QCollator collator = brindle::makeNameCollator(QLocale(QLocale::English,
                                                                 QLocale::UnitedStates));
    std::printf("%d rows\n", RowCount);

    const brindle::SortOrder byDate{brindle::ResultColumn::LastWrite, false};
    const double dateOurs = seconds([&] { brindle::sortedOrder(rows, byDate, collator); });
    std::vector<double> days;
    for (const brindle::ResultRow &row : rows)
        days.push_back(std::trunc(row.dates[2]));
    const double datePlain = seconds([&] { std::sort(days.begin(), days.end()); });
    report("by Last Write", dateOurs, datePlain, 1);

    const brindle::SortOrder byName{brindle::ResultColumn::Name, false};
    const double nameOurs = seconds([&] { brindle::sortedOrder(rows, byName, collator); });
    std::vector<QCollatorSortKey> keys;
    for (const brindle::ResultRow &row : rows)
        keys.push_back(collator.sortKey(platform::displayPath(row.path)));
    const double namePlain = seconds([&] {
        std::sort(keys.begin(), keys.end(),
                  [](const QCollatorSortKey &a, const QCollatorSortKey &b) { return a < b; });
    });
    report("by Name", nameOurs, namePlain, 3);

    // A header click then moves the rows of the list's model, the selection going with them:
    // carried as runs of rows, beside the selection model tracking each selected row itself.
    const auto selectedThird = [&rows](brindle::ResultModel &model, QItemSelectionModel &selection) {
        for (const brindle::ResultRow &row : rows)
            model.append(row.path, row.dates);
        model.flush();
        selection.select(QItemSelection(model.index(0, 0), model.index(RowCount / 3, 3)),
                         QItemSelectionModel::Select);
    };
    const std::vector<int> order = brindle::sortedOrder(rows, byDate, collator);
    double moveOurs = 0;
    double movePlain = 0;
    {
        brindle::ResultModel model;
        QItemSelectionModel selection(&model);
        selectedThird(model, selection);
        moveOurs = seconds([&] { brindle::applyOrder(model, selection, order); });
    }
    {
        brindle::ResultModel model;
        QItemSelectionModel selection(&model);
        selectedThird(model, selection);
        movePlain = seconds([&] { model.reorder(order); });
    }
    std::printf("%-22s %7.3f s   each selected row tracked by the selection model %7.3f s   "
                "ratio %5.2f   (a third of the rows selected)\n",
                "moving the list's rows", moveOurs, movePlain, moveOurs / movePlain);
    return 0;
}
