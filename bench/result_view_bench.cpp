// The result list's filter and totals in a main window: a keystroke in the filter field over
// 200,000 rows (the handler, then the list laid out and painted again), taken in turns with a
// plain case-sensitive substring scan of the same paths held in advance; and a selection change
// of one row among a million, a third of them selected, with its totals in the status bar, taken
// in turns with one sum of every row's size (what a walk over the rows would cost a change).
#include "bench_stats.h"
#include "bench_window.h"
#include "brindle/forms/main_form.h"
#include "brindle/logic/result_model.h"
#include "platform/widgets/report_view.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

constexpr int FilterRows = 200'000;
constexpr int TotalsRows = 1'000'000;
constexpr int Runs = 7;

// Rows shaped like a search of a large home folder: 50 files a folder in nested project folders.
std::vector<QByteArray> fill(brindle::ResultModel &model, int count)
{
    std::mt19937 random(20240601);
    const char *kinds[] = {"src", "Docs", "test", "include", "Build/out", "assets/Images"};
    const char *stems[] = {"main", "Report", "readme", "Makefile", "data_", "IMG_", "notes"};
    const char *exts[] = {".cpp", ".h", ".TXT", ".pdf", ".jpg", ""};
    std::vector<QByteArray> paths;
    paths.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int folder = i / 50;
        paths.push_back(QByteArray("/home/ann/Projects/project") + QByteArray::number(folder / 30) + '/'
                        + kinds[folder % 6] + "/part" + QByteArray::number(folder % 30) + '/'
                        + stems[random() % 7] + QByteArray::number(i) + exts[random() % 6]);
        model.append(paths.back(), {40000.0, 40000.0, 40000.0}, {}, random() % 10'000'000);
    }
    model.flush();
    return paths;
}

bool filterKeystrokes()
{
    TMainForm form;
    bench::showWindow(form);
    const std::vector<QByteArray> paths = fill(*form.ListView1Items, FilterRows);
    form.FilterRows1Click();
    QCoreApplication::processEvents();
    // A user narrowing to one folder's files, a keystroke at a time, then a wildcard.
    const QStringList texts = {"r", "re", "rep", "repo", "report", "docs/", "docs/part1", "*.pdf", "part2*/r*.pdf"};
    bench::Paired keystroke;
    for (int run = 0; run < Runs; ++run) {
        for (const QString &text : texts) {
            const double ours = bench::seconds([&] {
                form.FilterEdit->setText(text);
                QCoreApplication::processEvents();
            });
            const QByteArray needle = text.toUtf8();
            int kept = 0;
            const double scan = bench::seconds([&] {
                for (const QByteArray &path : paths)
                    kept += path.contains(needle);
            });
            keystroke.add(ours, scan);
            if (kept < 0)
                std::printf("%d\n", kept); // keeps the scan
        }
        form.FilterEdit->clear();
        QCoreApplication::processEvents();
    }
    std::printf("%d rows; load %.2f\n", FilterRows, bench::loadAverage());
    return keystroke.print("filter keystroke", "substring scan", 0.050, true);
}

bool selectionTotals()
{
    TMainForm form;
    bench::showWindow(form);
    brindle::ResultModel &model = *form.ListView1Items;
    fill(model, TotalsRows);
    QItemSelectionModel &selection = *form.ListView1->selectionModel();
    selection.select(QItemSelection(model.index(0, 0), model.index(TotalsRows / 3, int(brindle::ResultColumn::Count) - 1)),
                     QItemSelectionModel::Select);
    QCoreApplication::processEvents();
    bench::Paired change;
    for (int run = 0; run < Runs * 5; ++run) {
        const int row = TotalsRows / 2 + run;
        const double ours = bench::seconds([&] {
            selection.select(model.index(row, 0), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
            QCoreApplication::processEvents();
        });
        quint64 sum = 0;
        const double walk = bench::seconds([&] {
            for (int i = 0; i < model.rowCount(); ++i)
                sum += model.sizeAt(i);
        });
        change.add(ours, walk);
        if (sum == 1)
            std::printf("\n"); // keeps the walk
    }
    std::printf("%d rows, a third selected; totals %s; load %.2f\n", TotalsRows,
                qPrintable(form.statusText(brindle::StatusPanel::Totals)), bench::loadAverage());
    return change.print("selection change with totals", "one walk over every size", 0);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    bench::prepareEnvironment(scratch);
    QApplication app(argc, argv);
    const bool filterMet = filterKeystrokes();
    const bool totalsMet = selectionTotals();
    return filterMet && totalsMet ? 0 : 1;
}
