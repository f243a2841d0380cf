// The search for text inside files, against grep and ripgrep: `Brindle --list --containing`,
// `grep -rlF` (one thread) and `rg -l` in turn, each a fresh process over the same files with a
// warm cache, over a generated corpus and over the project's own sources, for a text with its
// case kept and ignored and for an expression (`grep -rlE`); then how soon a Cancel ends a
// search inside a 2 GB file, of text and sparse.
//
//   content_bench [--files N] [--file-kb K] [--runs R] [--corpus DIR] [--sources DIR]
//
// The corpus (by default 100,000 files of 10 KB, about 1 GB, in 1,000 folders, a few of them
// holding the text) is made in a temporary folder unless --corpus names one to keep and reuse.
#include "bench_stats.h"

#include "brindle/logic/content_match.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

namespace {

constexpr char Needle[] = "ListenAddress";

// Text of English-looking words, a line at a time; every `everyNth` file (by index) holds the
// needle once, in its middle.
void makeCorpus(const QString &root, int files, int fileKb)
{
    static const char *const words[] = {"the", "server", "listens", "on", "port", "address", "config", "value",
                                        "request", "client", "timeout", "retry", "buffer", "socket", "handler",
                                        "thread", "worker", "queue", "session", "token", "listen", "addr"};
    std::mt19937 random(42);
    const int perFolder = 100;
    const int everyNth = std::max(1, files / 20);
    QByteArray text;
    for (int i = 0; i < files; ++i) {
        if (i % perFolder == 0)
            QDir().mkpath(QStringLiteral("%1/d%2/e%3").arg(root).arg(i / perFolder / 10).arg(i / perFolder));
        text.clear();
        const qsizetype size = qsizetype(fileKb) * 1024;
        while (text.size() < size) {
            const int count = 4 + int(random() % 10);
            for (int w = 0; w < count; ++w) {
                text += words[random() % std::size(words)];
                text += ' ';
            }
            text += '\n';
            if (i % everyNth == 0 && text.size() > size / 2 && !text.contains(Needle))
                text += QByteArray("    ") + Needle + " 10.0.0." + QByteArray::number(i % 250) + '\n';
        }
        QFile file(QStringLiteral("%1/d%2/e%3/f%4.txt").arg(root).arg(i / perFolder / 10).arg(i / perFolder).arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(2);
        }
    }
}

// Runs a command to its end; the number of lines it printed (the files it listed).
int run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(-1);
    return int(process.readAllStandardOutput().count('\n'));
}

struct Peer {
    const char *name;
    QString program;
    QStringList arguments;
};

// What is looked for: the text of Needle with its case kept or ignored, or an expression that
// reads the same in PCRE2 and in grep's extended syntax.
enum class Search { CaseKept, CaseIgnored, Expression };

constexpr char Expression[] = "Listen[A-Za-z]+ss [0-9]";

void compare(const char *what, const QString &brindle, const QStringList &folders, Search search, int runs)
{
    const bool expression = search == Search::Expression, ignoreCase = search == Search::CaseIgnored;
    const QString text = QString::fromLatin1(expression ? Expression : Needle);
    QStringList ours = {QStringLiteral("--list"), QStringLiteral("--containing"), text};
    if (!ignoreCase)
        ours << QStringLiteral("--case");
    if (expression)
        ours << QStringLiteral("--regex");
    const QString grepFlags = expression ? QStringLiteral("-rlE") : ignoreCase ? QStringLiteral("-rliF") : QStringLiteral("-rlF");
    const Peer peers[] = {
        {expression ? "grep -rlE" : "grep -rlF", QStringLiteral("grep"), QStringList{grepFlags, text} + folders},
        {"rg -l", QStringLiteral("rg"),
         QStringList{QStringLiteral("-l")} + (ignoreCase ? QStringList{QStringLiteral("-i")} : QStringList{})
             + QStringList{text} + folders},
    };
    for (const Peer &peer : peers) {
        // Once each first: the cache is warm for both, and the counts say they agree.
        const int found = run(brindle, ours + folders), theirs = run(peer.program, peer.arguments);
        bench::Paired paired;
        for (int i = 0; i < runs; ++i) {
            const double a = bench::seconds([&] { run(brindle, ours + folders); });
            const double b = bench::seconds([&] { run(peer.program, peer.arguments); });
            paired.add(a, b);
        }
        const char *kind = expression ? ", expression" : ignoreCase ? ", case ignored" : ", case kept";
        const QByteArray label = QByteArray(what) + kind + " (files: " + QByteArray::number(found) + " vs "
                                 + QByteArray::number(theirs) + ")";
        paired.print(label.constData(), peer.name, QByteArray(peer.name).startsWith("grep") ? 1.0 : 1.5);
    }
}

// How long a search inside a 2 GB file takes to end once its stop flag is set: a file of text
// lines, and a sparse one (its first bytes text, the rest a hole). On ext4 a single read of a
// hole now and then takes tens of milliseconds, whoever reads it; the stop is seen between reads.
void cancelLatency(const QString &folder, bool sparse)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/large.txt"));
    if (!sparse && QStorageInfo(folder).bytesAvailable() < (4LL << 30)) {
        std::printf("cancel inside a 2 GB text file: no room on the disk for it\n");
        return;
    }
    {
        QFile file(QFile::decodeName(path));
        file.open(QIODevice::WriteOnly);
        if (sparse) {
            file.write(QByteArray(brindle::ContentMatcher::BinaryProbeBytes, 't'));
            file.resize(2LL << 30);
        } else {
            QByteArray block;
            while (block.size() < (1 << 20))
                block += "the server listens on the port of the address in its config value\n";
            for (qint64 written = 0; written < (2LL << 30); written += block.size())
                file.write(block);
        }
    }
    const auto matcher = brindle::ContentMatcher::compile({QString::fromLatin1(Needle)}).matcher;
    std::vector<double> latencies;
    for (int i = 0; i < 5; ++i) {
        std::atomic<bool> stop{false};
        std::atomic<qint64> stoppedAt{0};
        QElapsedTimer clock;
        clock.start();
        std::thread worker([&] {
            matcher->searchFile(path, [&] { return stop.load(); });
            stoppedAt = clock.nsecsElapsed();
        });
        // Well before the end: the text file is searched at several GB/s.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 20 * i));
        const qint64 asked = clock.nsecsElapsed();
        stop = true;
        worker.join();
        if (stoppedAt < asked) {
            std::printf("cancel inside a 2 GB file: the search ended before the flag\n");
            continue;
        }
        latencies.push_back(double(stoppedAt - asked) / 1e6);
    }
    ::unlink(path.constData());
    if (latencies.empty())
        return;
    std::printf("cancel inside a 2 GB %s file: median %.2f ms, worst %.2f ms after the flag (goal <= 50 ms)\n",
                sparse ? "sparse" : "text", bench::median(latencies), *std::max_element(latencies.begin(), latencies.end()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int files = 100000, fileKb = 10, runs = 5;
    QString corpus, sources = QStringLiteral(BRINDLE_SOURCE_DIR);
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--files"))
            files = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--file-kb"))
            fileKb = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--corpus"))
            corpus = args[i + 1];
        else if (args[i] == QLatin1String("--sources"))
            sources = args[i + 1];
    }
    QTemporaryDir temporary;
    if (corpus.isEmpty())
        corpus = temporary.path() + QStringLiteral("/corpus");
    const QStorageInfo disk(QFileInfo(corpus).absolutePath());
    const qint64 wanted = qint64(files) * fileKb * 1024;
    if (!QDir(corpus).exists()) {
        if (disk.bytesAvailable() < 3 * wanted) {
            files = int(disk.bytesAvailable() / 3 / (qint64(fileKb) * 1024));
            std::printf("the disk has room for a corpus of %d files only\n", files);
        }
        QElapsedTimer made;
        made.start();
        makeCorpus(corpus, files, fileKb);
        std::printf("corpus: %d files of %d KB (%.2f GB) made in %.1f s\n", files, fileKb,
                    double(files) * fileKb / 1024 / 1024, made.elapsed() / 1000.0);
    }
    std::printf("load average %.2f, %d processors\n", bench::loadAverage(), QThread::idealThreadCount());

    const QString brindle = QStringLiteral(BRINDLE_EXECUTABLE);
    QStringList sourceFolders;
    for (const char *folder : {"brindle", "platform", "quillet", "message_component", "tests", "bench", "scripts"})
        sourceFolders << sources + u'/' + QLatin1String(folder);
    for (const Search search : {Search::CaseKept, Search::CaseIgnored, Search::Expression}) {
        compare("corpus", brindle, {corpus}, search, runs);
        compare("own sources", brindle, sourceFolders, search, runs);
    }
    for (const bool sparse : {false, true})
        cancelLatency(temporary.path(), sparse);
    return 0;
}
