// Runs the real search (a main window, its pump, rows appended to its list) over generated trees
// of 200,000 and 1,000,000 files (50 a folder, about a fifth "*.txt"), taking turns run by run
// with find(1) printing the same three times of the same files, and prints each side's minimum
// and median and the median of the paired ratios; then the memory a row takes, as the resident
// memory of a fresh process after one search over its empty window, and how soon a click on
// Cancel ends a search. Run it under an X server (QT_QPA_PLATFORM=xcb) to include painting.
//
//     search_bench [DIR [FILES...]]   DIR: where to build the trees (default: a temporary
//                                     folder, removed after; a tree already built there is
//                                     reused); FILES: the sizes (default 200000 1000000)
#include "bench_stats.h"
#include "bench_window.h"
#include "brindle/forms/cancel_dlg.h"
#include "brindle/logic/result_model.h"
#include "brindle/forms/main_form.h"
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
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
#include <optional>

namespace {

constexpr int FilesPerFolder = 50, LeavesPerModule = 20, ModulesPerProject = 10;
constexpr int Runs = 5;

// 3 of 16 extensions are "*.txt" in one case or another: 19% of the files.
const char *const Extensions[] = {".txt", ".cpp", ".h",   ".jpg", ".dat", ".md", ".o",   ".TXT",
                                  ".png", ".json", ".py", ".c",   ".log", ".Txt", ".csv", ".xml"};

// project*/module*/part*/file*.*: 50 files in each part folder. Gives the number of files.
int buildTree(const QByteArray &root, int files)
{
    const QByteArray done = root + ".complete"; // beside the tree, not in it
    const int leaves = files / FilesPerFolder;
    if (::access(done.constData(), F_OK) == 0)
        return leaves * FilesPerFolder;
    QDir(QFile::decodeName(root)).removeRecursively();
    ::mkdir(root.constData(), 0755);
    for (int leaf = 0; leaf < leaves; ++leaf) {
        const int part = leaf % LeavesPerModule, module = leaf / LeavesPerModule % ModulesPerProject;
        const int project = leaf / (LeavesPerModule * ModulesPerProject);
        const QByteArray top = root + "/project" + QByteArray::number(project);
        const QByteArray mid = top + "/module" + QByteArray::number(module);
        const QByteArray folder = mid + "/part" + QByteArray::number(part);
        if (part == 0) {
            ::mkdir(top.constData(), 0755);
            ::mkdir(mid.constData(), 0755);
        }
        ::mkdir(folder.constData(), 0755);
        for (int f = 0; f < FilesPerFolder; ++f) {
            const QByteArray name = folder + "/file" + QByteArray::number(f) + Extensions[f % 16];
            ::close(::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
    }
    ::close(::open(done.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    return leaves * FilesPerFolder;
}

double timeFind(const QByteArray &root, const QStringList &filter)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QStringList args = {QFile::decodeName(root), QStringLiteral("-type"), QStringLiteral("f")};
    args << filter << QStringLiteral("-printf") << QStringLiteral("%p %A@ %T@ %C@\n");
    return bench::seconds([&] {
        find.start(QStringLiteral("find"), args);
        find.waitForFinished(-1);
    });
}

void prepareSearch(TMainForm &form, const QByteArray &root)
{
    form.ListBox1->clear();
    auto *entry = new QListWidgetItem(QFile::decodeName(root), form.ListBox1);
    entry->setData(brindle::BytesRole, root);
    form.IncludeSubCheckBox->setChecked(true);
    form.PagePauseCheckBox->setChecked(false);
    form.FilterColumnComboBox->setCurrentIndex(2);
    form.FilterTypeComboBox->setCurrentIndex(0);
}

// A whole search, up to the window having shown its end.
double timeSearch(TMainForm &form, const QString &pattern)
{
    form.FileSpecComboBox->setText(pattern);
    return bench::seconds([&] {
        form.SearchButtonClick();
        QCoreApplication::processEvents();
    });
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

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The child process of the memory figure: one search of everything below `root` in a fresh
// window; prints the rows and the resident memory they added.
int measureMemory(TMainForm &form, const QByteArray &root)
{
    prepareSearch(form, root);
    const long emptyKiB = residentKiB();
    form.FileSpecComboBox->setText(QStringLiteral("*.*"));
    form.SearchButtonClick();
    QCoreApplication::processEvents();
    std::printf("%d %ld\n", form.ListView1Items->rowCount(), residentKiB() - emptyKiB);
    return 0;
}

// Runs this program again as a fresh process for the memory of one search; true when met.
bool reportMemory(const QByteArray &root)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), QFile::decodeName(root)});
    child.waitForFinished(-1);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    const double rows = fields.value(0).toDouble(), kib = fields.value(1).toDouble();
    const double perRow = rows > 0 ? kib * 1024 / rows : 0;
    std::printf("  memory: %.0f rows take %.1f MiB above the empty window, %.0f B a row (goal <= 120) %s\n",
                rows, kib / 1024, perRow, perRow <= 120 ? "met" : "MISSED");
    return rows > 0 && perRow <= 120;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    bench::prepareEnvironment(scratch);
    QApplication app(argc, argv);
    // Every box is answered as Enter would answer it: a search cancelled before it found a file
    // says "Could not find", and nobody is there to click.
    platform::MessageBoxScripts boxes;
    brindle::Services services;
    services.messageBoxes = &boxes;
    TMainForm form(services);
    bench::showWindow(form);
    if (argc == 3 && QByteArray(argv[1]) == "--memory")
        return measureMemory(form, argv[2]);

    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QFile::encodeName(scratch.path());
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {200'000, 1'000'000};

    struct Case {
        const char *name;
        QString pattern;
        QStringList findFilter;
        double goal;
    } const cases[] = {
        {"*.*", QStringLiteral("*.*"), {}, 1.0},
        {"*.txt", QStringLiteral("*.txt"), {QStringLiteral("-iname"), QStringLiteral("*.txt")}, 0.9},
    };
    bool met = true;
    for (const int size : sizes) {
        const QByteArray root = base + "/tree" + QByteArray::number(size);
        double builtIn = 0;
        int files = 0;
        builtIn = bench::seconds([&] { files = buildTree(root, size); });
        std::printf("tree: %d files, %d a folder (built in %.1f s); load %.2f\n", files, FilesPerFolder,
                    builtIn, bench::loadAverage());
        prepareSearch(form, root);
        timeFind(root, {}); // warms the cache
        for (const Case &c : cases) {
            bench::Paired paired;
            int rows = 0;
            for (int run = 0; run < Runs; ++run) {
                const double find = timeFind(root, c.findFilter);
                const double ours = timeSearch(form, c.pattern);
                rows = form.ListView1Items->rowCount();
                paired.add(ours, find);
            }
            const QByteArray what = QByteArray(c.name) + ", " + QByteArray::number(rows) + " rows";
            met = paired.print(what.constData(), "find", c.goal) && met;
        }
        form.ListView1Items->clear();
        met = reportMemory(root) && met;
        if (size == sizes.front()) {
            double worstCancel = 0;
            int clicks = 0;
            for (const int afterMs : {50, 150, 300}) {
                if (const std::optional<double> ms = cancelLatencyMs(form, afterMs)) {
                    worstCancel = std::max(worstCancel, *ms);
                    ++clicks;
                }
            }
            met = met && clicks > 0 && worstCancel <= 50;
            std::printf("  cancel: the search ends at most %.1f ms after the click, over %d clicks (goal <= 50)\n",
                        worstCancel, clicks);
        }
        std::printf("  load after: %.2f\n", bench::loadAverage());
    }
    std::printf("goals %s\n", met ? "met" : "MISSED");

    if (argc <= 1)
        QDir(QFile::decodeName(base)).removeRecursively();
    return 0;
}
