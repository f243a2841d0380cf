// Sorts a million result rows (or as many as the argument says) in a main window by a header
// click, by Last Write and by Name, as the user's click does (the handler, the sort on its
// worker, the order applied, the list laid out and painted again), taking turns run by run with a
// plain std::sort of the same keys computed in advance, and prints each side's minimum and median
// and the median of the paired ratios; how late the window answered a timer due every
// millisecond at worst, from each click until the list was painted in its new order (input waits
// as long); the memory a row takes; and the time a page down the list takes to paint. A third of
// the rows is selected.
//
//     result_sort_bench [ROWS]
#include "bench_stats.h"
#include "bench_window.h"
#include "brindle/logic/result_model.h"
#include "brindle/logic/result_sort.h"
#include "brindle/forms/main_form.h"
#include "platform/fs/paths.h"
#include "platform/widgets/report_view.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QItemSelectionModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr int Runs = 5;
int RowCount = 1'000'000;

bench::Lateness *s_lateness = nullptr;
double s_worstLatenessMs = 0;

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

// A click on the header section `column`, until the order has been applied and the list laid out
// and painted again.
double click(TMainForm &form, int column)
{
    s_lateness->start();
    const double seconds = bench::clickHeader(form, column);
    s_worstLatenessMs = std::max(s_worstLatenessMs, s_lateness->stop());
    return seconds;
}

// The time a page down the list takes, until painted; the worst of `pages`.
double worstPageMs(TMainForm &form, int pages)
{
    QScrollBar *bar = form.ListView1->verticalScrollBar();
    double worst = 0;
    for (int page = 0; page < pages; ++page) {
        worst = std::max(worst, bench::seconds([&] {
                                    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                                    form.ListView1->viewport()->repaint();
                                    QCoreApplication::processEvents();
                                }) * 1e3);
    }
    return worst;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    bench::prepareEnvironment(scratch);
    QApplication app(argc, argv);
    if (argc > 1)
        RowCount = std::max(1, std::atoi(argv[1]));
    bench::Lateness lateness;
    s_lateness = &lateness;
    TMainForm form;
    bench::showWindow(form);
    brindle::ResultModel &model = *form.ListView1Items;
    const long emptyKiB = bench::residentKiB();
    fill(model);
    QCoreApplication::processEvents();
    const double bytesPerRow = double(bench::residentKiB() - emptyKiB) * 1024 / RowCount;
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
    bool met = byName.print("click on Name", "sort", 0.5, true);
    reversed.print("second click on Name", "sort", 0.5, true);
    const bool answered = s_worstLatenessMs <= 50;
    std::printf("  the window answered within %.1f ms at worst while it sorted (goal <= 50): %s\n",
                s_worstLatenessMs, answered ? "met" : "MISSED");
    const double pageMs = worstPageMs(form, 20);
    std::printf("  a page down the list painted within %.1f ms at worst (goal <= 50): %s\n", pageMs,
                pageMs <= 50 ? "met" : "MISSED");
    std::printf("  memory: %.0f B a row in the window's list (goal <= 64): %s\n", bytesPerRow,
                bytesPerRow <= 64 ? "met" : "MISSED");
    met = met && answered && pageMs <= 50 && bytesPerRow <= 64;
    std::printf("goals %s\n", met ? "met" : "MISSED");
    return 0;
}
