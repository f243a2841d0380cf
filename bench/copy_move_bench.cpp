// Copies and moves 10,000 small files and 20 files of 50 MiB through the window's real walks (a
// main window, the real pump and cancel dialog, rows in its list), both from the selection and
// from the copy list, taking turns run by run with cp for the copies and an in-process rename
// loop for the moves, within one file system; then deletes 50,000 files selected as a search
// lists them beside find -delete, and copies a sparse file of 2 GiB holding 3 MiB of data beside cp. Prints each side's
// minimum and median, the median of the paired ratios, and the disk space of the sparse copies.
//
//     copy_move_bench [DIR [PART]]   DIR: where to make the files (default: a temporary folder,
//                                    removed after); PART: only "copy" (copies and moves), "delete"
//                                    or "sparse"
#include "brindle/logic/result_model.h"
#include "bench_stats.h"
#include "bench_window.h"
#include "brindle/forms/main_form.h"
#include "platform/fs/dir_listing.h"
#include "platform/fs/found_file.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr int Runs = 5;

struct FileSet {
    const char *name;
    int count;
    qint64 size;
};

// The files of `set` in `folder`, or with `perFolder` in subfolders of 50 files each.
QList<QByteArray> makeFiles(const QByteArray &folder, const FileSet &set, bool perFolder = false)
{
    ::mkdir(folder.constData(), 0755);
    QByteArray block(1 << 20, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 131) ^ (i >> 9));
    QList<QByteArray> paths;
    for (int f = 0; f < set.count; ++f) {
        QByteArray path = folder;
        if (perFolder) {
            path += "/part" + QByteArray::number(f / 50);
            if (f % 50 == 0)
                ::mkdir(path.constData(), 0755);
        }
        path += "/file" + QByteArray::number(f) + ".dat";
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
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QString::fromLatin1(tool), args);
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s failed\n", tool);
}

// The reference of a move within one file system: a rename of each file, in this process.
void renameAll(const QList<QByteArray> &paths, const QByteArray &folder)
{
    for (const QByteArray &path : paths) {
        const QByteArray target = folder + path.mid(path.lastIndexOf('/'));
        if (::rename(path.constData(), target.constData()) != 0)
            std::perror("rename");
    }
}

// Shows the files as the result rows of a search of their folder's parent, all selected, and as
// the copy list.
void showRows(TMainForm &form, const QList<QByteArray> &paths)
{
    form.ListView1Items->clear();
    for (const QByteArray &path : paths) {
        platform::FileIdentity found = platform::entryIdentity(AT_FDCWD, path.constData()).value_or(platform::FileIdentity{});
        found.rootLength = quint32(platform::folderOfPath(platform::folderOfPath(path)).size() + 1);
        form.ListView1Items->append(path, {}, found);
    }
    form.ListView1Items->flush();
    form.ListView1->selectAll();
    form.CopyList = paths;
}

// The window's boxes, answered by the scripts of the walks.
platform::MessageBoxScripts windowBoxes;

// One walk of the window: copy or move the rows (or the copy list) into `folder`.
void walk(TMainForm &form, bool fromCopyList, const char *verb, const QByteArray &folder)
{
    platform::ScriptedMessageBoxes boxes(windowBoxes, {platform::MessageButton::Yes});
    const auto transfer = std::strcmp(verb, "move") == 0 ? brindle::Transfer::Move : brindle::Transfer::Copy;
    form.CurrentPath = folder;
    if (fromCopyList)
        form.CopyPaste(transfer);
    else
        form.CopyMove(transfer);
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
    bench::Paired paired;
    qint64 cpBytes = 0, ourBytes = 0;
    for (int run = 0; run < Runs; ++run) {
        freshFolder(a);
        const double cp = timed([&] { runTool("cp", a, sources); });
        cpBytes = allocatedBytes(copy);
        freshFolder(a);
        showRows(form, sources);
        paired.add(timed([&] { walk(form, false, "copy", a); }), cp);
        ourBytes = allocatedBytes(copy);
    }
    std::printf("a sparse file of 2 GiB holding 3 MiB (source on disk: %lld KiB)\n",
                static_cast<long long>(allocatedBytes(sources.first()) / 1024));
    const bool met = paired.print("copy, selected rows", "cp", 1.5);
    std::printf("  %-30s ours %lld KiB, cp %lld KiB\n", "copy on disk", static_cast<long long>(ourBytes / 1024),
                static_cast<long long>(cpBytes / 1024));
    for (const QByteArray &folder : {src, a})
        removeFolder(folder);
    return met;
}

// The files of `paths` (grouped by folder, each folder holding nothing else) in the order a search
// lists them: each folder's files as its listing gives them. A file system may list them in
// another order than they were made in, and deleting them in another order costs differently
// (a folder of one block is searched from its start for each name).
QList<QByteArray> inListingOrder(const QList<QByteArray> &paths)
{
    QList<QByteArray> listed;
    QByteArray folder;
    for (const QByteArray &path : paths) {
        if (platform::folderOfPath(path) == folder)
            continue;
        folder = platform::folderOfPath(path);
        platform::DirReader reader(folder);
        while (reader.next())
            listed.append(folder + '/' + reader.nameBytes());
    }
    return listed;
}

// Deletes 50,000 files in 1,000 folders as the selected rows of a search, beside find -delete of
// the same files. Deleting small files is noisier than copying (the journal's commits land in one
// side's time or the other's), so it takes more runs, and the two take turns at going first.
bool deleteMany(TMainForm &form, const QByteArray &base)
{
    const QByteArray src = base + "/src";
    const FileSet set{"50,000 files", 50'000, 0};
    const auto findDelete = [&] {
        removeFolder(src);
        makeFiles(src, set, true);
        return timed([&] {
            QProcess finder;
            finder.start(QStringLiteral("find"), {QFile::decodeName(src), QStringLiteral("-type"),
                                                   QStringLiteral("f"), QStringLiteral("-delete")});
            finder.waitForFinished(-1);
        });
    };
    const auto ourDelete = [&] {
        removeFolder(src);
        showRows(form, inListingOrder(makeFiles(src, set, true)));
        const double seconds = timed([&] {
            platform::ScriptedMessageBoxes boxes(windowBoxes, {platform::MessageButton::Yes});
            form.DeleteButtonClick();
            QCoreApplication::processEvents();
        });
        if (form.ListView1Items->rowCount() != 0)
            std::fprintf(stderr, "delete: rows left\n");
        return seconds;
    };
    bench::Paired paired;
    for (int run = 0; run < 2 * Runs - 1; ++run) {
        if (run % 2) {
            const double ours = ourDelete();
            paired.add(ours, findDelete());
        } else {
            const double find = findDelete();
            paired.add(ourDelete(), find);
        }
    }
    std::printf("%s in 1,000 folders\n", set.name);
    removeFolder(src);
    return paired.print("delete, selected rows", "find", 1.1);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    bench::prepareEnvironment(scratch);
    QApplication app(argc, argv);

    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QFile::encodeName(scratch.path()) + "/files";
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const auto runs = [&](const char *part) { return only.isEmpty() || only == part; };
    ::mkdir(base.constData(), 0755);
    brindle::Services services;
    services.messageBoxes = &windowBoxes;
    TMainForm form(services);
    bench::showWindow(form);

    std::printf("load %.2f\n", bench::loadAverage());
    const FileSet sets[] = {{"10,000 files of 4 KiB", 10'000, 4096}, {"20 files of 50 MiB", 20, 50 << 20}};
    bool met = true;
    for (const FileSet &set : sets) {
        if (!runs("copy"))
            break;
        const QByteArray src = base + "/src", a = base + "/a", b = base + "/b";
        const QList<QByteArray> sources = makeFiles(src, set);
        std::printf("%s\n", set.name);

        // Copies: each into a fresh folder, sources and targets on one file system.
        bench::Paired copyRows, copyList;
        for (int run = 0; run < Runs; ++run) {
            for (const bool fromCopyList : {false, true}) {
                freshFolder(a);
                const double cp = timed([&] { runTool("cp", a, sources); });
                freshFolder(a);
                showRows(form, sources);
                const double ours = timed([&] { walk(form, fromCopyList, "copy", a); });
                (fromCopyList ? copyList : copyRows).add(ours, cp);
            }
        }
        // Moves: the copies in a go to b and back again between runs.
        bench::Paired moveRows, moveList;
        const QList<QByteArray> copies = in(a, sources);
        const auto moveBack = [&] {
            if (::rmdir(a.constData()) != 0 || ::rename(b.constData(), a.constData()) != 0)
                std::perror("moving back");
        };
        for (int run = 0; run < Runs; ++run) {
            for (const bool fromCopyList : {false, true}) {
                freshFolder(b);
                const double rename = timed([&] { renameAll(copies, b); });
                moveBack();
                freshFolder(b);
                showRows(form, copies);
                const double ours = timed([&] { walk(form, fromCopyList, "move", b); });
                moveBack();
                (fromCopyList ? moveList : moveRows).add(ours, rename);
            }
        }
        met = copyRows.print("copy, selected rows", "cp", 1.2) && met;
        met = copyList.print("copy, from the copy list", "cp", 1.2) && met;
        // Twenty renames take less than showing the cancel dialog: no goal there.
        const double moveGoal = set.count >= 1000 ? 1.5 : 0;
        met = moveRows.print("move, selected rows", "rename", moveGoal) && met;
        met = moveList.print("move, from the copy list", "rename", moveGoal) && met;
        for (const QByteArray &folder : {src, a, b})
            removeFolder(folder);
    }
    if (runs("delete"))
        met = deleteMany(form, base) && met;
    if (runs("sparse"))
        met = sparseCopy(form, base) && met;
    std::printf("goals %s\n", met ? "met" : "MISSED");

    if (argc <= 1)
        removeFolder(base);
    return 0;
}
