#include "brindle/logic/search_walk.h"

#include "brindle/logic/folder_reads.h"

#include <QScopeGuard>

#include <memory>
#include <vector>

namespace brindle {

namespace {

// A folder on the current branch whose subfolders are being entered.
struct Level {
    std::shared_ptr<WalkFolder> folder;
    std::size_t next = 0; // index of the next subfolder to enter
};

} // namespace

bool findFiles(const QByteArray &directory, SearchWalkSink &sink)
{
    FolderReads reads(sink);
    const std::shared_ptr<WalkFolder> folder = reads.start(directory, sink.pattern(), true, false);
    if (!folder || !reads.handOver(*folder))
        return false;
    reads.end();
    return true;
}

bool findDirs(const QByteArray &directory, SearchWalkSink &sink)
{
    FolderReads reads(sink);
    std::vector<Level> branch;
    // Whatever ends the walk, the folders of the branch go with what else the reads free.
    const auto release = qScopeGuard([&] {
        for (Level &level : branch)
            reads.release(std::move(level.folder));
    });
    if (std::shared_ptr<WalkFolder> start = reads.start(directory, sink.pattern(), false, true))
        branch.push_back({std::move(start)});
    else
        return false;
    while (!branch.empty()) {
        Level &parent = branch.back();
        if (parent.next == parent.folder->subfolders.size()) {
            reads.release(std::move(parent.folder));
            branch.pop_back();
            continue;
        }
        if (sink.shouldStop())
            return false;
        std::shared_ptr<WalkFolder> child = std::move(parent.folder->subfolders[parent.next++]);
        sink.enteringDirectory(child->path.first(child->path.size() - 1));
        if (!reads.wait(child, sink.pattern()))
            return false;
        // Once the walk is in the first subfolder of the starting folder, the others are read
        // ahead too.
        if (branch.size() == 1 && parent.next == 1) {
            for (std::size_t i = 1; i < parent.folder->subfolders.size(); ++i)
                reads.readAhead(parent.folder->subfolders[i]);
        }
        if (!reads.handOver(*child))
            return false;
        if (!child->subfolders.empty())
            branch.push_back({std::move(child)});
        else
            reads.release(std::move(child));
    }
    reads.end();
    return true;
}

} // namespace brindle
