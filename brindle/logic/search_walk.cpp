#include "brindle/logic/search_walk.h"

#include "platform/unique_fd.h"
#include "platform/wildcard.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

namespace brindle {

namespace {

using platform::DirReader;
using platform::UniqueFd;

// Descriptors kept open along the current branch. Deeper levels close the shallowest one and
// reopen it by name if the walk comes back to it with siblings still to enter.
constexpr std::size_t MaxOpenLevels = 32;

UniqueFd duplicate(int fd)
{
    return UniqueFd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
}

UniqueFd openChild(int parentFd, const QByteArray &name)
{
    return UniqueFd(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// One pass over a directory: hands the matching files to the sink when `pattern` is given, and
// collects the names of the subdirectories to enter when `subdirs` is given. Details are read
// only for names that match. False when the sink stopped the walk.
bool scanDirectory(DirReader &reader, const QByteArray &path, const platform::WildcardPattern *pattern,
                   SearchWalkSink &sink, std::vector<QByteArray> *subdirs)
{
    using namespace platform;
    while (reader.next()) {
        if (sink.shouldStop())
            return false;
        if (pattern && pattern->matches(reader.name(), reader.nameLength())) {
            DirEntry entry;
            // The entry may have vanished since it was listed; then it has no row.
            if (!(reader.quickAttributes() & DirectoryAttribute) && reader.readDetails(entry)
                && !(entry.attributes & (DirectoryAttribute | VolumeLabelAttribute))
                && !sink.fileFound(path, entry))
                return false;
        }
        if (subdirs) {
            const quint32 bits = reader.quickAttributes();
            if ((bits & DirectoryAttribute)
                && !(bits & (HiddenAttribute | SystemAttribute | VolumeLabelAttribute))
                && !reader.isSymlink())
                subdirs->push_back(reader.nameBytes());
        }
    }
    return true;
}

// A directory on the current branch whose subdirectories are being entered.
struct Level {
    QByteArray name;                 // its name in its parent (empty for the starting directory)
    qsizetype pathLength = 0;        // length of its path, with the trailing '/', in the walk's path
    UniqueFd fd;                     // closed when far up the branch, or when it vanished
    std::vector<QByteArray> subdirs; // subdirectories in enumeration order
    std::size_t next = 0;            // index of the next one to enter
    bool unreachable = false;        // it could not be reopened: its remaining subdirectories are skipped
};

// Opens the descriptor of branch[index] again from its nearest open ancestor (or the starting
// path), one name at a time without following links.
void reopen(std::vector<Level> &branch, std::size_t index, const QByteArray &path)
{
    std::size_t from = index;
    while (from > 0 && !branch[from - 1].fd.isOpen())
        --from;
    UniqueFd fd;
    if (from == 0) {
        fd = UniqueFd(::open(path.left(branch[0].pathLength).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        from = 1;
    } else {
        fd = duplicate(branch[from - 1].fd.get());
    }
    for (std::size_t i = from; i <= index && fd.isOpen(); ++i)
        fd = openChild(fd.get(), branch[i].name);
    if (fd.isOpen())
        branch[index].fd = std::move(fd);
    else
        branch[index].unreachable = true;
}

} // namespace

bool findFiles(const QByteArray &directory, SearchWalkSink &sink)
{
    const platform::WildcardPattern pattern(sink.pattern());
    DirReader reader(directory);
    return scanDirectory(reader, directory, &pattern, sink, nullptr);
}

bool findDirs(const QByteArray &directory, SearchWalkSink &sink)
{
    // The path of the directory being entered, built in one buffer: each level remembers where
    // its own path ends, so deep trees cost memory in proportion to their depth only.
    QByteArray path = directory;
    std::vector<Level> branch;
    {
        DirReader reader(directory);
        Level start;
        start.pathLength = path.size();
        if (!scanDirectory(reader, path, nullptr, sink, &start.subdirs))
            return false;
        if (start.subdirs.empty())
            return true;
        start.fd = duplicate(reader.fd());
        branch.push_back(std::move(start));
    }
    while (!branch.empty()) {
        Level &parent = branch.back();
        if (parent.unreachable || parent.next == parent.subdirs.size()) {
            branch.pop_back();
            continue;
        }
        if (sink.shouldStop())
            return false;
        if (!parent.fd.isOpen()) {
            reopen(branch, branch.size() - 1, path);
            continue;
        }
        const QByteArray name = std::exchange(parent.subdirs[parent.next++], QByteArray());
        path.truncate(parent.pathLength);
        path += name;
        sink.enteringDirectory(path);
        path += '/';

        DirReader reader(parent.fd.get(), name.constData());
        const platform::WildcardPattern pattern(sink.pattern());
        Level child;
        if (!scanDirectory(reader, path, &pattern, sink, &child.subdirs))
            return false;
        if (child.subdirs.empty())
            continue;
        child.name = name;
        child.pathLength = path.size();
        child.fd = duplicate(reader.fd());
        branch.push_back(std::move(child));
        if (branch.size() > MaxOpenLevels)
            branch[branch.size() - 1 - MaxOpenLevels].fd.reset();
    }
    return true;
}

} // namespace brindle
