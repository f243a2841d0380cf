#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace bench {

struct TreeSize {
    int files = 0, folders = 0; // folders below the root, the root not counted
};

// One file of the tree below: its number (the files are numbered from 0 in the order made) and
// the parts of its name.
struct RealTreeFile {
    int serial = 0;
    int stem = 0, extension = 0; // indexes of the name's parts
    QByteArray name() const;
};

// The tree buildRealTree makes, told step by step without touching a disk: `folder(depth)` for
// each new folder (numbered from 1, named "folder" and its number, inside the folder begun last at
// depth - 1; the root is at 0), `file` for each file of the folder begun last (the root's first).
struct RealTreeSteps {
    std::function<void(int depth)> folder;
    std::function<void(const RealTreeFile &file)> file;
};
TreeSize walkRealTree(int files, std::uint32_t seed, const RealTreeSteps &steps);
constexpr std::uint32_t RealTreeSeed = 20240611;

// Builds (or finds already built, from a mark beside it) a tree of `files` empty files below
// `root`, shaped like a real disk rather than a benchmark's even grid: folders made depth first
// down to 12 levels, an uneven number of subfolders each, most folders with a few files and a
// few with up to 120 (about 11 a folder on average), names of mixed lengths and about a fifth
// of them "*.txt" in one case or another. The same seed gives the same tree.
TreeSize buildRealTree(const QByteArray &root, int files, std::uint32_t seed = RealTreeSeed);

// Builds (or finds built) the tree buildRealTree(root, restFiles) gives, with `sites` of its
// folders, spread over it, each holding a node_modules and a .git folder: real-shaped trees of
// `excludedFiles` files in all (five sixths of them in the node_modules folders). The same
// arguments give the same tree, whose rest is the tree buildRealTree gives alone.
TreeSize buildTreeWithExcluded(const QByteArray &root, int restFiles, int excludedFiles, int sites);

} // namespace bench
