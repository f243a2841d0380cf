#include "brindle/logic/search_walk.h"

#include "brindle/logic/folder_reads.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace brindle {

namespace {

using platform::UniqueFd;

// Descriptors kept open along the current branch. Deeper levels close the shallowest one and
// reopen it by name if the walk comes back to it with siblings still to enter. With those kept
// for the reads ahead (KeptDescriptors::Limit) and those the reads under way hold for a moment
// (two each, FolderReads::ReadsAtOnce of them), a walk holds fewer than 64 descriptors.
constexpr std::size_t MaxOpenLevels = 16;

UniqueFd openChild(int parentFd, const QByteArray &name)
{
    return UniqueFd(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A directory on the current branch whose subdirectories are being entered.
struct Level {
    QByteArray name;                 // its name in its parent (empty for the starting directory)
    qsizetype pathLength = 0;        // length of its path, with the trailing '/', in the walk's path
    SharedFd fd;                     // none when far up the branch, or when it vanished
    std::vector<QByteArray> subdirs; // subdirectories in enumeration order
    QByteArray order;                // its place in the walk (FolderRequest::order)
    std::size_t next = 0;            // index of the next one to enter
    bool unreachable = false;        // it could not be reopened: its remaining subdirectories are skipped

    bool hasNext() const { return !unreachable && next < subdirs.size(); }
};

// Opens the descriptor of branch[index] again from its nearest open ancestor (or the starting
// path), one name at a time without following links. False when the sink stopped the walk.
bool reopen(std::vector<Level> &branch, std::size_t index, const QByteArray &path, FolderReads &reads)
{
    std::size_t from = index;
    while (from > 0 && !branch[from - 1].fd)
        --from;
    std::vector<QByteArray> names;
    for (std::size_t i = std::max<std::size_t>(from, 1); i <= index; ++i)
        names.push_back(branch[i].name);
    const SharedFd ancestor = from > 0 ? branch[from - 1].fd : nullptr;
    const QByteArray start = path.left(branch[0].pathLength);
    std::optional<UniqueFd> fd = reads.run(path.left(branch[index].pathLength), [ancestor, start, names] {
        UniqueFd opened = ancestor ? duplicate(ancestor->get())
                                   : UniqueFd(::open(start.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const QByteArray &name : names) {
            if (!opened.isOpen())
                break;
            opened = openChild(opened.get(), name);
        }
        return opened;
    });
    if (!fd)
        return false;
    branch[index].fd = reads.kept().keep(std::move(*fd), true);
    branch[index].unreachable = !branch[index].fd;
    return true;
}

} // namespace

bool findFiles(const QByteArray &directory, SearchWalkSink &sink)
{
    FolderReads reads(sink);
    const QByteArray pattern = sink.pattern();
    const std::optional<FolderRead> read = reads.read(FolderRequest::atPath(directory, pattern, false, pattern));
    return read && reads.handOver(*read, directory);
}

bool findDirs(const QByteArray &directory, SearchWalkSink &sink)
{
    FolderReads reads(sink);
    // The path of the directory being entered, built in one buffer: each level remembers where
    // its own path ends, so deep trees cost memory in proportion to their depth only.
    QByteArray path = directory;
    std::vector<Level> branch;
    {
        std::optional<FolderRead> start =
            reads.read(FolderRequest::atPath(directory, std::nullopt, true, sink.pattern()));
        if (!start)
            return false;
        if (start->subdirs.empty())
            return true;
        branch.push_back({{}, path.size(), std::move(start->fd), std::move(start->subdirs)});
    }
    while (!branch.empty()) {
        Level &parent = branch.back();
        if (!parent.hasNext()) {
            branch.pop_back();
            continue;
        }
        if (sink.shouldStop())
            return false;
        const QByteArray name = std::exchange(parent.subdirs[parent.next++], QByteArray());
        path.truncate(parent.pathLength);
        path += name;
        sink.enteringDirectory(path);
        path += '/';

        const QByteArray pattern = sink.pattern();
        FolderRequest request{parent.fd, name, path, pattern, true,
                              FolderRequest::childOrder(parent.order, parent.next - 1), pattern};
        // A folder read ahead needs no descriptor of its parent; otherwise the parent is opened
        // again by name.
        if (!request.parent && !reads.isAhead(request)) {
            if (!reopen(branch, branch.size() - 1, path, reads))
                return false;
            if (parent.unreachable)
                continue;
            request.parent = parent.fd;
        }
        std::optional<FolderRead> child = reads.read(request);
        if (!child)
            return false;
        if (!reads.handOver(*child, path))
            return false;
        if (child->subdirs.empty())
            continue;
        branch.push_back(
            {name, path.size(), std::move(child->fd), std::move(child->subdirs), std::move(request.order)});
        if (branch.size() > MaxOpenLevels)
            branch[branch.size() - 1 - MaxOpenLevels].fd.reset();
    }
    return true;
}

} // namespace brindle
