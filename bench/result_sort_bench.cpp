// Sorts a million result rows in a main window by a header click, by Last Write and by Name, as
// the user's click does (the handler, then the list laid out and painted again), taking turns run
// by run with a plain std::sort of the same keys computed in advance, and prints each side's
// minimum and median and the median of the paired ratios. A third of the rows is selected.
#include "bench_stats.h"
#include "bench_window.h"
#include "brindle/logic/result_model.h"
#include "brindle/logic/result_sort.h"
#include "brindle/forms/main_form.h"
#include "platform/fs/paths.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr int RowCount = 1'000'000;
constexpr int Runs = 5;

// Rows shaped like a search of a large home folder: 50 files a folder in nested project folders,
// mixed-case names, dates spread over thirty years with a time of day.
void fill(brindle::ResultModel &model)
{
    std::mt19937 random(20240601);
    std::uniform_real_distribution<double> date(32874.0, 43830.0); // 1990 to 2020
    const char *kinds[] = {"src", "Docs", "test", "include", "Build/out", "assets/Images"};
    const char *stems[] = {"main", "Report", "readme", "Makefile", "data_", "IMG_", "notes"};
    const char *exts[] = {".cpp", ".h", ".TXT", ".pdf", ".jpg", ""};
    for (int i = 0; i < RowCount; ++i) {
        const int folder = i / 50;
        const QByteArray path = QByteArray("/home/ann/Projects/project") + QByteArray::number(folder / 30) + '/'
            + kinds[folder % 6] + "/part" + QByteArray::number(folder % 30) + '/'
            + stems[random() % 7] + QByteArray::number(i) + exts[random() % 6];
        model.append(path, {date(random), date(random), date(random)});
    }
    model.flush();
}

// A click on the header section `column`, until the list has been laid out and painted again.
double click(TMainForm &form, int column)
{
    return bench::seconds([&] {
        emit form.ListView1->header()->sectionClicked(column);
        QCoreApplication::processEvents();
    });
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    bench::prepareEnvironment(scratch);
    QApplication app(argc, argv);
    TMainForm form;
    bench::showWindow(form);
    brindle::ResultModel &model = *form.ListView1Items;
    fill(model);
    form.ListView1->selectionModel()->select(
        QItemSelection(model.index(0, 0), model.index(RowCount / 3, 3)), QItemSelectionModel::Select);
    QCoreApplication::processEvents();
    std::printf("%d rows, a third selected; load %.2f\n", model.rowCount(), bench::loadAverage());

    const QCollator collator = brindle::makeNameCollator();
    std::vector<QCollatorSortKey> names;
    std::vector<double> days;
    for (int row = 0; row < model.rowCount(); ++row) {
        names.push_back(collator.sortKey(model.caption(row)));
        days.push_back(std::trunc(model.rowAt(row).dates[2]));
    }

    bench::Paired byDate, byName, reversed;
    const auto plainNames = [&] {
        std::vector<QCollatorSortKey> keys = names;
        return bench::seconds([&] { std::sort(keys.begin(), keys.end()); });
    };
    for (int run = 0; run < Runs; ++run) {
        // Last Write first, so that each click on Name after it is a first one and sorts.
        const double date = click(form, int(brindle::ResultColumn::LastWrite));
        std::vector<double> keys = days;
        byDate.add(date, bench::seconds([&] { std::stable_sort(keys.begin(), keys.end()); }));
        const double name = click(form, int(brindle::ResultColumn::Name));
        byName.add(name, plainNames());
        const double again = click(form, int(brindle::ResultColumn::Name));
        reversed.add(again, plainNames());
    }
    byDate.print("click on Last Write", "sort", 0);
    const bool met = byName.print("click on Name", "sort", 1.0, true);
    reversed.print("second click on Name", "sort", 1.0, true);
    std::printf("goals %s\n", met ? "met" : "MISSED");
    return 0;
}
