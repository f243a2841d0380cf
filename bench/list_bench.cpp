// Times `Brindle --list`, a fresh process each run, over trees shaped like a real disk (see
// real_tree.h), taking turns run by run with its peers: the tsv report against find(1) printing
// the same fields, the paths against fdfind(1); and the search of a tree whose excluded folders
// hold most of its files against the search of a tree holding only the rest. Prints each side's
// minimum and median and the median of the paired ratios.
//
//     list_bench [--runs N] [DIR [FILES]]
//         DIR: where to build the trees (default: a temporary folder, removed after; a tree
//         already built there is reused); FILES: the size of the trees (default 1000000); the
//         rest of the tree with excluded folders is a tenth of it.
#include "bench_stats.h"
#include "real_tree.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

bench::Run timeList(const QStringList &options, const QByteArray &root)
{
    return bench::timeProgram(QStringLiteral(BRINDLE_EXECUTABLE), QStringList{QStringLiteral("--list")} << options << QFile::decodeName(root));
}

struct Side {
    const char *name;
    std::function<bench::Run()> run;
};

// Runs both sides `runs` times in turn and prints the figures; true when the goal is met and
// both printed as many lines.
bool compare(const char *what, const Side &ours, const Side &peer, double goal, int runs)
{
    bench::Paired paired;
    bench::Run our, their;
    for (int run = 0; run < runs; ++run) {
        their = peer.run();
        our = ours.run();
        paired.add(our.seconds, their.seconds);
    }
    std::printf(" %s: %s %d lines, %s %d\n", what, ours.name, our.files, peer.name, their.files);
    bool met = paired.print(what, peer.name, goal);
    if (our.files != their.files) {
        std::printf("   LINES DIFFER\n");
        met = false;
    }
    return met;
}

bool compareWithPeers(const QByteArray &root, int runs)
{
    const QString path = QFile::decodeName(root);
    const Side tsv{"--list --format tsv", [&] { return timeList({QStringLiteral("--format"), QStringLiteral("tsv")}, root); }};
    const Side find{"find", [&] {
                        return bench::timeProgram(QStringLiteral("find"),
                                                  {path, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                                                   QStringLiteral("%p\t%s\t%C@\t%A@\t%T@\n")});
                    }};
    bool met = compare("tsv against find", tsv, find, 0.5, runs);
    if (QProcess::execute(QStringLiteral("fdfind"), {QStringLiteral("--version")}) != 0) {
        std::printf(" paths: no fdfind to compare with\n");
        return met;
    }
    const Side paths{"--list", [&] { return timeList({}, root); }};
    const Side fd{"fdfind", [&] {
                      return bench::timeProgram(QStringLiteral("fdfind"), {QStringLiteral("-u"), QStringLiteral("-t"),
                                                                           QStringLiteral("f"), QStringLiteral("."), path});
                  }};
    return compare("paths against fdfind", paths, fd, 1.0, runs) && met;
}

bool compareExclusions(const QByteArray &base, int files, int runs)
{
    const int restFiles = files / 10;
    const QByteArray rest = base + "/real" + QByteArray::number(restFiles);
    const QByteArray full = base + "/excluded" + QByteArray::number(files);
    const bench::TreeSize restSize = bench::buildRealTree(rest, restFiles);
    const bench::TreeSize fullSize = bench::buildTreeWithExcluded(full, restFiles, files - restFiles, 30);
    std::printf("exclusions: %d files in %d folders, %d of them outside node_modules and .git; the rest "
                "alone: %d files in %d folders\n",
                fullSize.files, fullSize.folders, restSize.files, restSize.files, restSize.folders);
    timeList({}, full); // warms the cache
    // Hidden folders entered, so that .git is left out by its exclusion alone.
    const QStringList excluding = {QStringLiteral("--hidden"), QStringLiteral("--exclude"), QStringLiteral("node_modules"),
                                   QStringLiteral("--exclude"), QStringLiteral(".git")};
    const Side withExcluded{"excluding", [&] { return timeList(excluding, full); }};
    const Side restAlone{"rest alone", [&] { return timeList({QStringLiteral("--hidden")}, rest); }};
    return compare("excluded folders", withExcluded, restAlone, 1.1, runs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    if (args.size() >= 2 && args[0] == QLatin1String("--runs")) {
        runs = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    QTemporaryDir scratch;
    const QByteArray base = QFile::encodeName(args.isEmpty() ? scratch.path() : args[0]);
    const int files = args.size() > 1 ? args[1].toInt() : 1'000'000;

    const QByteArray root = base + "/real" + QByteArray::number(files);
    bench::TreeSize tree;
    const double builtIn = bench::seconds([&] { tree = bench::buildRealTree(root, files); });
    std::printf("tree: %d files in %d folders (built in %.1f s); %d cores; load %.2f\n", tree.files, tree.folders,
                builtIn, QThread::idealThreadCount(), bench::loadAverage());
    timeList({}, root); // warms the cache
    bool met = compareWithPeers(root, runs);
    met = compareExclusions(base, files, runs) && met;
    std::printf("load after: %.2f\ngoals %s\n", bench::loadAverage(), met ? "met" : "MISSED");
    return 0;
}
