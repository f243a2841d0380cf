// Copies and moves 10,000 small files and 20 files of 50 MB through the window's real walks (an
// offscreen main window, the real pump and cancel dialog, rows in its list), both from the
// selection and from the copy list, and runs cp and mv on the same files in the same run, within
// one file system, printing the times and the ratios. Then copies a sparse file of 2 GiB that
// holds 3 MiB of data, with cp beside it, and prints the times and the disk space of the copies.
//
//     copy_move_bench [DIR]   DIR: where to make the files (default: a temporary folder, removed after)
#include "brindle/logic/result_model.h"
#include "bench_window.h"
#include "brindle/main_form.h"
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Runs = 3; // each figure is the best of these

struct FileSet {
    const char *name;
    int count;
    qint64 size;
};

QList<QByteArray> makeFiles(const QByteArray &folder, const FileSet &set)
{
    ::mkdir(folder.constData(), 0755);
    QByteArray block(1 << 20, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 131) ^ (i >> 9));
    QList<QByteArray> paths;
    for (int f = 0; f < set.count; ++f) {
        const QByteArray path = folder + "/file" + QByteArray::number(f) + ".dat";
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        for (qint64 left = set.size; left > 0;) {
            const qint64 chunk = std::min<qint64>(left, block.size());
            if (::write(fd, block.constData(), size_t(chunk)) != chunk)
                std::perror("write");
            left -= chunk;
        }
        ::close(fd);
        paths.append(path);
    }
    return paths;
}

// The same files' paths in another folder.
QList<QByteArray> in(const QByteArray &folder, const QList<QByteArray> &paths)
{
    QList<QByteArray> moved;
    for (const QByteArray &path : paths)
        moved.append(folder + path.mid(path.lastIndexOf('/')));
    return moved;
}

void removeFolder(const QByteArray &folder)
{
    QDir(QFile::decodeName(folder)).removeRecursively();
}

void freshFolder(const QByteArray &folder)
{
    removeFolder(folder);
    ::mkdir(folder.constData(), 0755);
}

// Times `run` after the writes of earlier steps have reached the disk, so that no step pays for
// another's write-back.
double timed(const std::function<void()> &run)
{
    ::sync();
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e9;
}

void runTool(const char *tool, const QByteArray &folder, const QList<QByteArray> &paths)
{
    QStringList args = {QStringLiteral("-t"), QFile::decodeName(folder), QStringLiteral("--")};
    for (const QByteArray &path : paths)
        args.append(QFile::decodeName(path));
    QProcess process;
    process.start(QString::fromLatin1(tool), args);
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s failed\n", tool);
}

// Shows the files as the result rows, all selected, and as the copy list.
void showRows(TMainForm &form, const QList<QByteArray> &paths)
{
    form.ListView1Items->clear();
    for (const QByteArray &path : paths)
        form.ListView1Items->append(path, {});
    form.ListView1Items->flush();
    form.ListView1->selectAll();
    form.CopyList = paths;
}

// One walk of the window: copy or move the rows (or the copy list) into `folder`.
void walk(TMainForm &form, bool fromCopyList, const char *verb, const QByteArray &folder)
{
    platform::ScriptedMessageBoxes boxes({platform::MessageButton::Yes});
    form.CurrentPath = folder;
    if (fromCopyList)
        form.CopyPaste(QString::fromLatin1(verb));
    else
        form.CopyMove(QString::fromLatin1(verb));
    if (boxes.asked().size() != 1)
        std::fprintf(stderr, "%s: a file failed\n", verb);
}

qint64 allocatedBytes(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// A file of 2 GiB with 1 MiB of data at its start, in its middle and at its end, holes between.
QByteArray makeSparseFile(const QByteArray &folder)
{
    ::mkdir(folder.constData(), 0755);
    const QByteArray path = folder + "/sparse.dat";
    const qint64 size = qint64(2) << 30;
    const QByteArray block(1 << 20, 'd');
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, size) != 0)
        std::perror("sparse file");
    for (const qint64 offset : {qint64(0), size / 2, size - block.size()}) {
        if (::pwrite(fd, block.constData(), size_t(block.size()), offset) != block.size())
            std::perror("pwrite");
    }
    ::close(fd);
    return path;
}

// Copies the sparse file with cp and through the window; true when the ratio meets the goal.
bool sparseCopy(TMainForm &form, const QByteArray &base)
{
    const QByteArray src = base + "/src", a = base + "/a";
    const QList<QByteArray> sources = {makeSparseFile(src)};
    const QByteArray copy = a + "/sparse.dat";
    double cp = 1e30, ours = 1e30;
    qint64 cpBytes = 0, ourBytes = 0;
    for (int run = 0; run < Runs; ++run) {
        freshFolder(a);
        cp = std::min(cp, timed([&] { runTool("cp", a, sources); }));
        cpBytes = allocatedBytes(copy);
        freshFolder(a);
        showRows(form, sources);
        ours = std::min(ours, timed([&] { walk(form, false, "copy", a); }));
        ourBytes = allocatedBytes(copy);
    }
    const double ratio = ours / cp;
    std::printf("a sparse file of 2 GiB holding 3 MiB (source on disk: %lld KiB)\n",
                static_cast<long long>(allocatedBytes(sources.first()) / 1024));
    std::printf("  %-26s %7.3f s   %-2s %7.3f s   ratio %.2f (goal <= 1.5)\n", "copy, selected rows", ours, "cp", cp,
                ratio);
    std::printf("  %-26s %7lld KiB %-2s %7lld KiB\n", "copy on disk", static_cast<long long>(ourBytes / 1024), "cp",
                static_cast<long long>(cpBytes / 1024));
    for (const QByteArray &folder : {src, a})
        removeFolder(folder);
    return ratio <= 1.5;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    bench::prepareEnvironment(scratch);
    QApplication app(argc, argv);

    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QFile::encodeName(scratch.path()) + "/files";
    ::mkdir(base.constData(), 0755);
    TMainForm form;
    bench::showWindow(form);

    const FileSet sets[] = {{"10,000 files of 4 KiB", 10'000, 4096}, {"20 files of 50 MiB", 20, 50 << 20}};
    bool met = true;
    for (const FileSet &set : sets) {
        const QByteArray src = base + "/src", a = base + "/a", b = base + "/b";
        const QList<QByteArray> sources = makeFiles(src, set);
        std::printf("%s\n", set.name);

        // Copies: each into a fresh folder, sources and targets on one file system.
        double cp = 1e30, copyRows = 1e30, copyList = 1e30;
        for (int run = 0; run < Runs; ++run) {
            freshFolder(a);
            cp = std::min(cp, timed([&] { runTool("cp", a, sources); }));
            for (const bool fromCopyList : {false, true}) {
                freshFolder(a);
                showRows(form, sources);
                double &best = fromCopyList ? copyList : copyRows;
                best = std::min(best, timed([&] { walk(form, fromCopyList, "copy", a); }));
            }
        }
        // Moves: the copies in a go to b and back again between runs.
        double mv = 1e30, moveRows = 1e30, moveList = 1e30;
        const QList<QByteArray> copies = in(a, sources);
        for (int run = 0; run < Runs; ++run) {
            for (const int way : {0, 1, 2}) {
                freshFolder(b);
                double time = 0;
                if (way == 0) {
                    time = timed([&] { runTool("mv", b, copies); });
                } else {
                    showRows(form, copies);
                    time = timed([&] { walk(form, way == 2, "move", b); });
                }
                double &best = way == 0 ? mv : way == 1 ? moveRows : moveList;
                best = std::min(best, time);
                if (::rmdir(a.constData()) != 0 || ::rename(b.constData(), a.constData()) != 0)
                    std::perror("moving back");
            }
        }
        const auto line = [&](const char *what, double ours, const char *peer, double theirs) {
            const double ratio = ours / theirs;
            met = met && ratio <= 1.5;
            std::printf("  %-26s %7.3f s   %-2s %7.3f s   ratio %.2f (goal <= 1.5)\n", what, ours, peer, theirs,
                        ratio);
        };
        line("copy, selected rows", copyRows, "cp", cp);
        line("copy, from the copy list", copyList, "cp", cp);
        line("move, selected rows", moveRows, "mv", mv);
        line("move, from the copy list", moveList, "mv", mv);
        for (const QByteArray &folder : {src, a, b})
            removeFolder(folder);
    }
    met = sparseCopy(form, base) && met;
    std::printf("goals %s\n", met ? "met" : "MISSED");

    MainForm = nullptr;
    if (argc <= 1)
        removeFolder(base);
    return 0;
}
