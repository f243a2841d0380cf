// The result list at ten million rows. A search in a fresh main window over the real-shaped tree
// that generated_fs serves from memory (so no disk holds the files); then pages down and up the
// list by the keyboard, and a click on Name. Prints the rows and the search's time (with --find
// beside find(1) printing the same three times of the same files over the same mount: it waits
// for each file's answer in turn, a long while at ten million); the resident memory the search
// added to the window, in all and a row, beside the bytes of the names alone; the slowest page
// until painted, beside a paint of the page in place; the sort's time, with the longest the window
// kept a timer waiting meanwhile, and the process's peak memory.
//
//     large_list_bench [FILES] [--find] [--entry-timeout SECONDS]
//         FILES: the tree's size (default 10000000). The entry timeout goes to generated_fs
//         (default 0: the kernel keeps no inode after its use).
#include "bench_stats.h"
#include "bench_window.h"
#include "brindle/forms/main_form.h"
#include "brindle/logic/result_model.h"
#include "brindle/logic/result_sort.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"
#include "real_tree.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int Pages = 20;

// The time in milliseconds from a press of `key` in the list until it is painted again.
double keyMs(TMainForm &form, Qt::Key key)
{
    return bench::seconds([&] {
               QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
               QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
               QApplication::sendEvent(form.ListView1, &press);
               QApplication::sendEvent(form.ListView1, &release);
               form.ListView1->viewport()->repaint();
               QCoreApplication::processEvents();
           })
        * 1e3;
}

// One search, the pages and the sort in a fresh window; prints their figures on one line.
int runChild(const QByteArray &root)
{
    platform::MessageBoxScripts boxes;
    brindle::Services services;
    services.messageBoxes = &boxes;
    TMainForm form(services);
    bench::showWindow(form);
    bench::prepareSearch(form, root);
    form.FileSpecComboBox->setText(QStringLiteral("*.*"));
    const long emptyKiB = bench::residentKiB();
    const double searchSeconds = bench::seconds([&] {
        form.SearchButtonClick();
        QCoreApplication::processEvents();
    });
    const long addedKiB = bench::residentKiB() - emptyKiB;

    form.ListView1->setFocus();
    double worstPageMs = keyMs(form, Qt::Key_Home), worstPaintMs = 0;
    const auto paintMs = [&] {
        return bench::seconds([&] { form.ListView1->viewport()->repaint(); }) * 1e3;
    };
    for (int page = 0; page < Pages; ++page) {
        worstPageMs = std::max(worstPageMs, keyMs(form, Qt::Key_PageDown));
        worstPaintMs = std::max(worstPaintMs, paintMs());
    }
    worstPageMs = std::max(worstPageMs, keyMs(form, Qt::Key_End));
    for (int page = 0; page < Pages; ++page) {
        worstPageMs = std::max(worstPageMs, keyMs(form, Qt::Key_PageUp));
        worstPaintMs = std::max(worstPaintMs, paintMs());
    }

    bench::Lateness lateness;
    lateness.start();
    const double sortSeconds = bench::clickHeader(form, int(brindle::ResultColumn::Name));
    const double sortLatenessMs = lateness.stop();
    const brindle::ResultModel &rows = *form.ListView1Items;
    const int order = brindle::makeNameCollator().compare(rows.caption(0), rows.caption(rows.rowCount() - 1));
    const bool sorted = rows.rowCount() < 2 || (form.SortDescending ? order > 0 : order < 0);
    std::printf("%d %.3f %ld %.3f %.3f %.3f %.3f %ld %d\n", rows.rowCount(), searchSeconds, addedKiB, worstPageMs,
                worstPaintMs, sortSeconds, sortLatenessMs, bench::peakResidentKiB(), int(sorted));
    return 0;
}

bool mount(const QString &mountPoint, int files, const QString &entryTimeout)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/generated_fs");
    return QProcess::execute(program, {mountPoint, QString::number(files), QStringLiteral("--entry-timeout"),
                                       entryTimeout, QStringLiteral("-o"), QStringLiteral("max_threads=64")})
        == 0;
}

// The bytes of the names of the tree's files, each with the NUL that ends it.
double nameBytes(int files)
{
    double bytes = 0;
    bench::walkRealTree(files, bench::RealTreeSeed,
                        {.folder = [](int) {}, .file = [&](const bench::RealTreeFile &file) { bytes += double(file.name().size() + 1); }});
    return bytes;
}

bool report(const QList<QByteArray> &figures, const std::optional<bench::Run> &find, int files)
{
    if (figures.size() != 9) {
        std::printf(" the window's run gave no figures\n");
        return false;
    }
    const int rows = figures[0].toInt();
    const double seconds = figures[1].toDouble(), addedMiB = figures[2].toDouble() / 1024;
    const double perRow = rows > 0 ? addedMiB * 1024 * 1024 / rows : 0, namePerRow = nameBytes(files) / files;
    const double pageMs = figures[3].toDouble(), paintMs = figures[4].toDouble(), sortSeconds = figures[5].toDouble();
    const double latenessMs = figures[6].toDouble(), peakMiB = figures[7].toDouble() / 1024;
    const bool complete = rows == files && (!find || find->files == files);
    const bool memoryMet = addedMiB <= 1024, pageMet = pageMs <= 50, sorted = figures[8] == "1";
    std::printf(" search: %d rows in %.1f s: %s\n", rows, seconds, complete ? "complete" : "ROWS MISSING");
    if (find)
        std::printf("   find: %d files in %.1f s, ratio %.2f\n", find->files, find->seconds,
                    find->seconds > 0 ? seconds / find->seconds : 0);
    std::printf(" memory: the rows take %.1f MiB above the empty window (goal <= 1024), %.1f B a row, %.2f times"
                " the %.1f B of its name: %s\n",
                addedMiB, perRow, perRow / namePerRow, namePerRow, memoryMet ? "met" : "MISSED");
    std::printf(" pages: a press of PgDn, PgUp, Home or End painted within %.1f ms at worst (goal <= 50), %.1f"
                " times a paint in place (%.1f ms): %s\n",
                pageMs, paintMs > 0 ? pageMs / paintMs : 0, paintMs, pageMet ? "met" : "MISSED");
    std::printf(" sort by Name: %.1f s from the click to the rows painted in order (%s); the window kept a timer"
                " waiting %.0f ms at worst; the process peaked at %.0f MiB\n",
                sortSeconds, sorted ? "sorted" : "NOT SORTED", latenessMs, peakMiB);
    return complete && memoryMet && pageMet && sorted;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    bench::prepareEnvironment(scratch);
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--child"))
        return runChild(QFile::encodeName(args[1]));

    int files = 10'000'000;
    bool withFind = false;
    QString entryTimeout = QStringLiteral("0");
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::printf("usage: large_list_bench [FILES] [--find] [--entry-timeout SECONDS]\n");
            return 0;
        }
        if (args[i] == QLatin1String("--find"))
            withFind = true;
        else if (args[i] == QLatin1String("--entry-timeout"))
            entryTimeout = args.value(++i);
        else
            files = std::max(1, args[i].toInt());
    }
    const QString mountPoint = scratch.path() + QStringLiteral("/tree");
    QDir().mkpath(mountPoint);
    if (!mount(mountPoint, files, entryTimeout)) {
        std::fprintf(stderr, "cannot mount the generated tree (generated_fs, libfuse 3) at %s\n", qPrintable(mountPoint));
        return 1;
    }
    std::printf("generated tree: %d files; %d cores; load %.2f\n", files, QThread::idealThreadCount(),
                bench::loadAverage());
    std::optional<bench::Run> find;
    if (withFind)
        find = bench::timeProgram(QStringLiteral("find"), {mountPoint, QStringLiteral("-type"), QStringLiteral("f"),
                                                           QStringLiteral("-printf"), QStringLiteral("%p %A@ %T@ %C@\n")});
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mountPoint});
    child.waitForFinished(-1);
    const bool met = report(child.readAllStandardOutput().trimmed().split(' '), find, files);
    QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), mountPoint});
    std::printf(" load after: %.2f\ngoals %s\n", bench::loadAverage(), met ? "met" : "MISSED");
    return 0;
}
