// Runs the real search (an offscreen main window, its pump, rows appended to its list) over a
// generated tree of 200,000 files in about 4,000 folders, beside find(1) on the same tree in the
// same run, and prints files per second (files of the tree walked), the ratios, the memory the
// full list takes, and how soon a click on Cancel ends a search.
//
//     search_bench [DIR]   DIR: where to build the tree (default: a temporary folder, removed after)
#include "brindle/cancel_dlg.h"
#include "brindle/logic/result_model.h"
#include "bench_window.h"
#include "brindle/main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int TopFolders = 20, MidFolders = 10, LeafFolders = 20, FilesPerLeaf = 50;
constexpr int Runs = 3; // each figure is the best of these, on a warm cache

// 20 × 10 × 20 leaf folders of 50 files each, a quarter of them "*.txt" in mixed case.
int buildTree(const QByteArray &root)
{
    const char *exts[] = {".txt", ".cpp", ".TXT", ".h", ".jpg", ".dat", ".md", ".o"};
    int files = 0;
    ::mkdir(root.constData(), 0755);
    for (int t = 0; t < TopFolders; ++t) {
        const QByteArray top = root + "/project" + QByteArray::number(t);
        ::mkdir(top.constData(), 0755);
        for (int m = 0; m < MidFolders; ++m) {
            const QByteArray mid = top + "/module" + QByteArray::number(m);
            ::mkdir(mid.constData(), 0755);
            for (int l = 0; l < LeafFolders; ++l) {
                const QByteArray leaf = mid + "/part" + QByteArray::number(l);
                ::mkdir(leaf.constData(), 0755);
                for (int f = 0; f < FilesPerLeaf; ++f) {
                    const QByteArray name = leaf + "/file" + QByteArray::number(f) + exts[f % 8];
                    ::close(::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
                    ++files;
                }
            }
        }
    }
    return files;
}

double bestOf(const std::function<double()> &run)
{
    double best = 1e30;
    for (int i = 0; i < Runs; ++i)
        best = std::min(best, run());
    return best;
}

double timeFind(const QByteArray &root, const QStringList &filter)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QStringList args = {QFile::decodeName(root), QStringLiteral("-type"), QStringLiteral("f")};
    args << filter << QStringLiteral("-printf") << QStringLiteral("%p %A@ %T@\n");
    QElapsedTimer timer;
    timer.start();
    find.start(QStringLiteral("find"), args);
    find.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

double timeSearch(TMainForm &form, const QString &pattern, int &rows)
{
    form.FileSpecComboBox->setText(pattern);
    QElapsedTimer timer;
    timer.start();
    form.SearchButtonClick();
    const double seconds = timer.nsecsElapsed() / 1e9;
    rows = form.ListView1Items->rowCount();
    return seconds;
}

// Clicks Cancel in the dialog `afterMs` into a search of everything, and gives the time from
// then until the search has ended: the wait for the next pump plus the walk's stop.
double cancelLatencyMs(TMainForm &form, int afterMs)
{
    form.FileSpecComboBox->setText(QStringLiteral("*.*"));
    QElapsedTimer timer;
    QTimer::singleShot(afterMs, &form, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<TCancelDlg *>(widget))
                dialog->Button1->click();
    });
    timer.start();
    form.SearchButtonClick();
    return timer.nsecsElapsed() / 1e6 - afterMs;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    bench::prepareEnvironment(scratch);
    QApplication app(argc, argv);

    const QByteArray root = argc > 1 ? QByteArray(argv[1]) : QFile::encodeName(scratch.path()) + "/tree";
    QElapsedTimer built;
    built.start();
    const int files = buildTree(root);
    std::printf("tree: %d files in %d folders, built in %.1f s\n", files,
                1 + TopFolders * (1 + MidFolders * (1 + LeafFolders)), built.nsecsElapsed() / 1e9);

    TMainForm form;
    bench::showWindow(form);
    auto *entry = new QListWidgetItem(QFile::decodeName(root), form.ListBox1);
    entry->setData(brindle::BytesRole, root);
    form.IncludeSubCheckBox->setChecked(true);
    form.PagePauseCheckBox->setChecked(false);
    form.FilterColumnComboBox->setCurrentIndex(2);
    form.FilterTypeComboBox->setCurrentIndex(0);

    timeFind(root, {}); // warms the cache
    const long emptyKiB = residentKiB();

    struct Case {
        const char *name;
        QString pattern;
        QStringList findFilter;
    } cases[] = {
        {"*.txt", QStringLiteral("*.txt"), {QStringLiteral("-iname"), QStringLiteral("*.txt")}},
        {"*.*", QStringLiteral("*.*"), {}},
    };
    bool met = true;
    for (const Case &c : cases) {
        int rows = 0;
        const double find = bestOf([&] { return timeFind(root, c.findFilter); });
        const double ours = bestOf([&] { return timeSearch(form, c.pattern, rows); });
        const double ratio = ours / find;
        met = met && ratio <= 1.5;
        std::printf("%-6s %7d rows   search %6.3f s (%8.0f files/s)   find %6.3f s (%8.0f files/s)   "
                    "ratio %.2f (goal <= 1.5)\n",
                    c.name, rows, ours, files / ours, find, files / find, ratio);
    }
    const double aboveMiB = (residentKiB() - emptyKiB) / 1024.0;
    met = met && aboveMiB <= 60;
    std::printf("memory: %d rows take %.1f MiB above the empty window (goal <= 60)\n",
                form.ListView1Items->rowCount(), aboveMiB);

    double worstCancel = 0;
    for (const int afterMs : {50, 300, 600})
        worstCancel = std::max(worstCancel, cancelLatencyMs(form, afterMs));
    met = met && worstCancel <= 50;
    std::printf("cancel: the search ends at most %.1f ms after the click (goal <= 50)\n", worstCancel);
    std::printf("goals %s\n", met ? "met" : "MISSED");

    MainForm = nullptr;
    if (argc <= 1)
        QDir(QFile::decodeName(root)).removeRecursively();
    return 0;
}
