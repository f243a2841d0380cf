// Runs the real search (a main window, its pump, rows appended to its list), each run in a fresh
// process of its own, over generated trees shaped like a real disk (see real_tree.h), taking
// turns run by run with find(1) printing the same three times of the same files and with
// fdfind(1) listing the names alone. Prints each side's minimum and median and the median of the
// paired ratios; the time to the first row shown; the memory a row takes (the resident memory
// of a fresh process after one search over its empty window); how soon a click on Cancel ends a
// search. Run it under an X server (QT_QPA_PLATFORM=xcb) to include painting.
//
//     search_bench [--runs N] [--cold] [DIR [FILES...]]
//         DIR: where to build the trees (default: a temporary folder, removed after; a tree
//         already built there is reused); FILES: the sizes (default 100000 1000000).
//         --cold: the page cache is dropped before each side's run (needs root).
//     search_bench --share [--runs N] [--delay US] [DIR [FILES]]
//         The tree (default 10000 files) read through slow_fs, which answers every call after
//         US microseconds (default 1000) with no kernel caching, as a network share does.
#include "bench_stats.h"
#include "bench_window.h"
#include "real_tree.h"
#include "brindle/forms/cancel_dlg.h"
#include "brindle/forms/main_form.h"
#include "brindle/logic/result_model.h"
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

struct Case {
    const char *name;
    QString pattern;
    QStringList findFilter, fdFilter;
    double findGoal, fdGoal; // 0: none
};

using bench::Run;
using bench::timeProgram;

// ---- the child processes: one search each in a fresh window --------------------------------

// A whole search, from the click up to the window having shown its end; prints its seconds, its
// rows and the milliseconds from the click to the first row shown (-1 for none).
int runSearch(TMainForm &form, const QByteArray &root, const QString &pattern)
{
    bench::prepareSearch(form, root);
    form.FileSpecComboBox->setText(pattern);
    QElapsedTimer timer;
    double firstRowMs = -1;
    QObject::connect(form.ListView1Items, &QAbstractItemModel::rowsInserted, [&] {
        if (firstRowMs < 0)
            firstRowMs = timer.nsecsElapsed() / 1e6;
    });
    timer.start();
    form.SearchButtonClick();
    QCoreApplication::processEvents();
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%.6f %d %.3f\n", seconds, form.ListView1Items->rowCount(), firstRowMs);
    return 0;
}

// Clicks Cancel in the dialog `afterMs` into a search of everything, and gives the time from
// then until the search has ended: the wait for the next pump plus the walk's stop. Nothing when
// the search ended before the click (which then never comes, not even into a later search).
std::optional<double> cancelLatencyMs(TMainForm &form, int afterMs)
{
    form.FileSpecComboBox->setText(QStringLiteral("*.*"));
    QTimer click;
    click.setSingleShot(true);
    QObject::connect(&click, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<TCancelDlg *>(widget))
                dialog->Button1->click();
    });
    click.start(afterMs);
    const double ms = bench::seconds([&] { form.SearchButtonClick(); }) * 1e3 - afterMs;
    if (click.isActive())
        return std::nullopt;
    return ms;
}

// Prints the slowest end after a click on Cancel and the number of clicks that came.
int runCancels(TMainForm &form, const QByteArray &root)
{
    bench::prepareSearch(form, root);
    double worst = 0;
    int clicks = 0;
    for (const int afterMs : {50, 150, 300}) {
        if (const std::optional<double> ms = cancelLatencyMs(form, afterMs)) {
            worst = std::max(worst, *ms);
            ++clicks;
        }
    }
    std::printf("%.3f %d\n", worst, clicks);
    return 0;
}

// One search of everything below `root`; prints the rows and the resident memory they added.
int measureMemory(TMainForm &form, const QByteArray &root)
{
    bench::prepareSearch(form, root);
    const long emptyKiB = bench::residentKiB();
    form.FileSpecComboBox->setText(QStringLiteral("*.*"));
    form.SearchButtonClick();
    QCoreApplication::processEvents();
    std::printf("%d %ld\n", form.ListView1Items->rowCount(), bench::residentKiB() - emptyKiB);
    return 0;
}

int runChild(const QByteArray &mode, const QByteArray &root, const QString &pattern)
{
    // Every box is answered as Enter would answer it: a search cancelled before it found a file
    // says "Could not find", and nobody is there to click.
    platform::MessageBoxScripts boxes;
    brindle::Services services;
    services.messageBoxes = &boxes;
    TMainForm form(services);
    bench::showWindow(form);
    if (mode == "--run")
        return runSearch(form, root, pattern);
    if (mode == "--cancel")
        return runCancels(form, root);
    return measureMemory(form, root);
}

// ---- the driver ---------------------------------------------------------------------------

QList<QByteArray> childFigures(const QStringList &args)
{
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice()); // the platform's notes, run after run
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().split(' ');
}

Run timeFind(const QByteArray &root, const QStringList &filter)
{
    QStringList args = {QFile::decodeName(root), QStringLiteral("-type"), QStringLiteral("f")};
    args << filter << QStringLiteral("-printf") << QStringLiteral("%p %A@ %T@ %C@\n");
    return timeProgram(QStringLiteral("find"), args);
}

// `filter`: the pattern, with its options.
Run timeFd(const QByteArray &root, const QStringList &filter)
{
    QStringList args = {QStringLiteral("-u"), QStringLiteral("-t"), QStringLiteral("f")};
    args << filter << QFile::decodeName(root);
    return timeProgram(QStringLiteral("fdfind"), args);
}

Run timeOurs(const QByteArray &root, const QString &pattern, std::vector<double> &firstRowMs)
{
    const QList<QByteArray> figures =
        childFigures({QStringLiteral("--run"), QFile::decodeName(root), pattern});
    if (figures.size() == 3 && figures[2].toDouble() >= 0)
        firstRowMs.push_back(figures[2].toDouble());
    return {figures.value(0).toDouble(), figures.value(1).toInt()};
}

// Empties the page cache, so the next run reads everything from the disk.
void dropCaches()
{
    ::sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!drop.open(QIODevice::WriteOnly) || drop.write("3\n") != 2) {
        std::fprintf(stderr, "cannot drop the page cache (root is needed for --cold)\n");
        std::exit(1);
    }
}

struct Options {
    int runs = 5;
    bool cold = false, share = false;
    int delayUs = 1000;
};

// Each case run `runs` times, the sides in turn; true when every goal is met.
bool compare(const QByteArray &root, const std::vector<Case> &cases, const Options &options)
{
    bool met = true;
    const bool haveFd = QProcess::execute(QStringLiteral("fdfind"), {QStringLiteral("--version")}) == 0;
    for (const Case &c : cases) {
        bench::Paired againstFind, againstFd;
        std::vector<double> firstRowMs;
        Run ours, find, fd;
        for (int run = 0; run < options.runs; ++run) {
            if (options.cold)
                dropCaches();
            find = timeFind(root, c.findFilter);
            if (haveFd) {
                if (options.cold)
                    dropCaches();
                fd = timeFd(root, c.fdFilter);
            }
            if (options.cold)
                dropCaches();
            ours = timeOurs(root, c.pattern, firstRowMs);
            againstFind.add(ours.seconds, find.seconds);
            againstFd.add(ours.seconds, fd.seconds);
        }
        std::printf(" %s: ours %d rows, find %d, fdfind %d\n", c.name, ours.files, find.files, fd.files);
        met = againstFind.print("  against find", "find", c.findGoal) && met;
        if (haveFd)
            met = againstFd.print("  against fdfind", "fdfind", c.fdGoal) && met;
        const double firstRow = firstRowMs.empty() ? -1 : *std::max_element(firstRowMs.begin(), firstRowMs.end());
        std::printf("   first row shown at most %.1f ms after the click (goal <= 50): %s\n", firstRow,
                    firstRow >= 0 && firstRow <= 50 ? "met" : "MISSED");
        met = firstRow >= 0 && firstRow <= 50 && met;
        if (ours.files != find.files) {
            std::printf("   ROWS DIFFER from find\n");
            met = false;
        }
    }
    return met;
}

// True when met.
bool reportMemory(const QByteArray &root)
{
    const QList<QByteArray> fields = childFigures({QStringLiteral("--memory"), QFile::decodeName(root)});
    const double rows = fields.value(0).toDouble(), kib = fields.value(1).toDouble();
    const double perRow = rows > 0 ? kib * 1024 / rows : 0;
    const bool met = rows > 0 && perRow <= 64;
    std::printf(" memory: %.0f rows take %.1f MiB above the empty window, %.0f B a row (goal <= 64): %s\n",
                rows, kib / 1024, perRow, met ? "met" : "MISSED");
    return met;
}

bool reportCancel(const QByteArray &root)
{
    const QList<QByteArray> fields = childFigures({QStringLiteral("--cancel"), QFile::decodeName(root)});
    const double worst = fields.value(0).toDouble();
    const int clicks = fields.value(1).toInt();
    const bool met = clicks > 0 && worst <= 50;
    std::printf(" cancel: the search ends at most %.1f ms after the click, over %d clicks (goal <= 50): %s\n",
                worst, clicks, met ? "met" : "MISSED");
    return met;
}

const std::vector<Case> &localCases()
{
    static const std::vector<Case> cases = {
        {"*.*", QStringLiteral("*.*"), {}, {QStringLiteral(".")}, 0.5, 1.0},
        {"*.txt", QStringLiteral("*.txt"), {QStringLiteral("-iname"), QStringLiteral("*.txt")},
         {QStringLiteral("-i"), QStringLiteral("-g"), QStringLiteral("*.txt")}, 0.5, 1.0},
    };
    return cases;
}

bool runLocal(const QByteArray &base, std::vector<int> sizes, const Options &options)
{
    if (sizes.empty())
        sizes = {100'000, 1'000'000};
    bool met = true;
    for (const int size : sizes) {
        const QByteArray root = base + "/real" + QByteArray::number(size);
        bench::TreeSize tree;
        const double builtIn = bench::seconds([&] { tree = bench::buildRealTree(root, size); });
        std::printf("tree: %d files in %d folders (built in %.1f s)%s; %d cores; load %.2f\n", tree.files,
                    tree.folders, builtIn, options.cold ? ", cold cache" : "", QThread::idealThreadCount(),
                    bench::loadAverage());
        if (!options.cold)
            timeFind(root, {}); // warms the cache
        met = compare(root, localCases(), options) && met;
        if (!options.cold) {
            met = reportMemory(root) && met;
            if (size == sizes.front())
                met = reportCancel(root) && met;
        }
        std::printf(" load after: %.2f\n", bench::loadAverage());
    }
    return met;
}

bool runShare(const QByteArray &base, std::vector<int> sizes, const Options &options)
{
    const int size = sizes.empty() ? 10'000 : sizes.front();
    const QByteArray source = base + "/share" + QByteArray::number(size);
    const QByteArray mount = base + "/share-mount";
    const bench::TreeSize tree = bench::buildRealTree(source, size);
    QDir().mkpath(QFile::decodeName(mount));
    const QString slowFs = QCoreApplication::applicationDirPath() + QStringLiteral("/slow_fs");
    if (QProcess::execute(slowFs, {QFile::decodeName(source), QFile::decodeName(mount),
                                   QString::number(options.delayUs), QStringLiteral("-o"),
                                   QStringLiteral("max_threads=64")}) != 0) {
        std::fprintf(stderr, "cannot mount %s through slow_fs\n", mount.constData());
        return false;
    }
    std::printf("share: %d files in %d folders, every call answered after %d us; %d cores; load %.2f\n",
                tree.files, tree.folders, options.delayUs, QThread::idealThreadCount(), bench::loadAverage());
    std::vector<Case> cases = {localCases().front()};
    cases.front().findGoal = 0.25;
    cases.front().fdGoal = 0;
    const bool met = compare(mount, cases, options);
    QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QFile::decodeName(mount)});
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    bench::prepareEnvironment(scratch);
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QStringList childModes = {QStringLiteral("--run"), QStringLiteral("--cancel"), QStringLiteral("--memory")};
    if (args.size() >= 2 && childModes.contains(args[0]))
        return runChild(args[0].toLatin1(), QFile::encodeName(args[1]), args.value(2));

    Options options;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::printf("usage: search_bench [--runs N] [--cold] [DIR [FILES...]]\n"
                        "       search_bench --share [--runs N] [--delay US] [DIR [FILES]]\n");
            return 0;
        }
        if (args[i] == QLatin1String("--runs"))
            options.runs = std::max(1, args.value(++i).toInt());
        else if (args[i] == QLatin1String("--delay"))
            options.delayUs = args.value(++i).toInt();
        else if (args[i] == QLatin1String("--cold"))
            options.cold = true;
        else if (args[i] == QLatin1String("--share"))
            options.share = true;
        else
            rest << args[i];
    }
    const QByteArray base = rest.isEmpty() ? QFile::encodeName(scratch.path()) : QFile::encodeName(rest.takeFirst());
    std::vector<int> sizes;
    for (const QString &size : rest)
        sizes.push_back(size.toInt());

    const bool met = options.share ? runShare(base, sizes, options) : runLocal(base, sizes, options);
    std::printf("goals %s\n", met ? "met" : "MISSED");
    return 0;
}
