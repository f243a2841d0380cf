#include "real_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

namespace bench {

namespace {

constexpr int MaxDepth = 12;

const char *const Stems[] = {"report", "IMG_", "notes", "main", "index", "data", "Makefile", "a",
                             "thumbnail-cache-entry", "readme", "chapter", "invoice_2019_", "x", "module"};
// Three of fifteen are "*.txt" in some case: 20% of the files.
const char *const Extensions[] = {".txt", ".TXT", ".Txt", ".cpp", ".h",   ".jpg", ".pdf", ".json",
                                  ".py",  ".png", ".o",   ".html", ".log", ".xml", ".conf"};

class Shape {
public:
    explicit Shape(std::uint32_t seed) : m_random(seed) {}

    // How many files a folder holds: mostly a few, some dozens, a few up to 120; about 11 on average.
    int filesInFolder()
    {
        const unsigned bucket = below(100);
        if (bucket < 37)
            return int(below(4));            // 0-3
        if (bucket < 84)
            return 4 + int(below(11));       // 4-14
        if (bucket < 96)
            return 15 + int(below(26));      // 15-40
        return 41 + int(below(80));          // 41-120
    }

    // The depth of the next folder after one at `depth` (a folder at depth 1 is in the root):
    // down into a new subfolder, or back up some levels to a new sibling there.
    int nextDepth(int depth)
    {
        if (depth < MaxDepth && below(100) < 42)
            return depth + 1;
        // Back up some levels, now and then (one move in a hundred) out to the root's own.
        const int lowest = below(100) == 0 ? 1 : std::min(depth, 2);
        int up = 0;
        while (depth - up > lowest && below(2) == 0)
            ++up;
        return std::max(1, depth - up);
    }

    RealTreeFile file(int serial)
    {
        const int stem = int(below(std::size(Stems)));
        return {serial, stem, int(below(std::size(Extensions)))};
    }

    unsigned below(std::size_t bound) { return unsigned(m_random() % bound); }

private:
    std::mt19937 m_random;
};

void makeFile(const QByteArray &path)
{
    ::close(::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
}

} // namespace

QByteArray RealTreeFile::name() const
{
    return QByteArray(Stems[stem]) + QByteArray::number(serial) + Extensions[extension];
}

TreeSize walkRealTree(int files, std::uint32_t seed, const RealTreeSteps &steps)
{
    Shape shape(seed);
    TreeSize size;
    int depth = 0;
    while (size.files < files) {
        const int count = std::min(shape.filesInFolder(), files - size.files);
        for (int i = 0; i < count; ++i)
            steps.file(shape.file(size.files++));
        depth = shape.nextDepth(depth);
        ++size.folders;
        steps.folder(depth);
    }
    return size;
}

TreeSize buildRealTree(const QByteArray &root, int files, std::uint32_t seed)
{
    const QByteArray done = root + ".complete"; // beside the tree, not in it
    QFile mark(QFile::decodeName(done));
    if (mark.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> counts = mark.readAll().trimmed().split(' ');
        if (counts.size() == 2)
            return {counts[0].toInt(), counts[1].toInt()};
    }
    QDir(QFile::decodeName(root)).removeRecursively();
    ::mkdir(root.constData(), 0755);

    std::vector<QByteArray> branch{root}; // branch[d]: the folder at depth d, the root at 0
    int folders = 0;
    const TreeSize size = walkRealTree(files, seed, {
        .folder = [&](int depth) {
            branch.resize(std::size_t(depth));
            branch.push_back(branch.back() + "/folder" + QByteArray::number(++folders));
            ::mkdir(branch.back().constData(), 0755);
        },
        .file = [&](const RealTreeFile &file) { makeFile(branch.back() + '/' + file.name()); },
    });
    if (mark.open(QIODevice::WriteOnly))
        mark.write(QByteArray::number(size.files) + ' ' + QByteArray::number(size.folders) + '\n');
    return size;
}

TreeSize buildTreeWithExcluded(const QByteArray &root, int restFiles, int excludedFiles, int sites)
{
    const QByteArray done = root + ".with-excluded";
    QFile mark(QFile::decodeName(done));
    if (mark.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> counts = mark.readAll().trimmed().split(' ');
        if (counts.size() == 2)
            return {counts[0].toInt(), counts[1].toInt()};
    }
    QFile::remove(QFile::decodeName(root + ".complete")); // the rest is built afresh
    TreeSize size = buildRealTree(root, restFiles);

    QStringList folders;
    QDirIterator walk(QFile::decodeName(root), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext())
        folders << walk.next();
    folders.sort();
    const int perSite = excludedFiles / sites;
    for (int i = 0; i < sites && !folders.isEmpty(); ++i) {
        const QByteArray site = QFile::encodeName(folders[int(qint64(i) * folders.size() / sites)]);
        const int modules = i + 1 < sites ? perSite * 5 / 6 : excludedFiles - perSite * (sites - 1) - perSite / 6;
        for (const auto &[name, files] : {std::pair{QByteArray("/node_modules"), modules},
                                          std::pair{QByteArray("/.git"), perSite / 6}}) {
            const TreeSize part = buildRealTree(site + name, files, std::uint32_t(1000 + i));
            QFile::remove(QFile::decodeName(site + name + ".complete")); // not one of the rest's files
            size.files += part.files;
            size.folders += part.folders + 1;
        }
    }
    if (mark.open(QIODevice::WriteOnly))
        mark.write(QByteArray::number(size.files) + ' ' + QByteArray::number(size.folders) + '\n');
    return size;
}

} // namespace bench
