#include "brindle/logic/search_walk.h"

#include "platform/blocking_call.h"
#include "platform/unique_fd.h"
#include "platform/wildcard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace brindle {

namespace {

using platform::DirReader;
using platform::UniqueFd;
using SharedFd = std::shared_ptr<const UniqueFd>;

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

// A folder to read: `path` itself, or the entry `name` of the open folder `parent`.
struct FolderRequest {
    SharedFd parent;
    QByteArray name;
    QByteArray path;                   // ends in '/'
    std::optional<QByteArray> pattern; // the files matching it are wanted
    bool wantSubdirs = false;

    bool operator==(const FolderRequest &) const = default;

    // The folder at `path` itself.
    static FolderRequest atPath(const QByteArray &path, std::optional<QByteArray> pattern, bool wantSubdirs)
    {
        return {nullptr, {}, path, std::move(pattern), wantSubdirs};
    }
};

// What reading a folder gave.
struct FolderRead {
    SharedFd fd;                           // the folder, kept open when it has subfolders to enter
    std::vector<QByteArray> subdirs;       // in enumeration order
    std::vector<platform::DirEntry> files; // read off the thread: still to be handed over
    bool stopped = false;                  // the sink stopped the walk in the middle
};

// Gathers the files of a read on a worker, for the sink to receive on its own thread later.
struct CollectingSink : SearchWalkSink {
    bool shouldStop() override { return false; }
    QByteArray pattern() override { return {}; }
    void enteringDirectory(const QByteArray &) override {}
    bool fileFound(const QByteArray &, const platform::DirEntry &entry) override
    {
        files.push_back(entry);
        return true;
    }

    std::vector<platform::DirEntry> files;
};

FolderRead readFolder(const FolderRequest &request, SearchWalkSink &sink)
{
    std::optional<DirReader> reader;
    if (request.parent)
        reader.emplace(request.parent->get(), request.name.constData());
    else
        reader.emplace(request.path);
    std::optional<platform::WildcardPattern> pattern;
    if (request.pattern)
        pattern.emplace(*request.pattern);
    FolderRead read;
    read.stopped = !scanDirectory(*reader, request.path, pattern ? &*pattern : nullptr, sink,
                                  request.wantSubdirs ? &read.subdirs : nullptr);
    // Without a descriptor of its own the folder is opened again by name when the walk needs it.
    if (UniqueFd fd = duplicate(reader->fd()); !read.subdirs.empty() && fd.isOpen())
        read.fd = std::make_shared<const UniqueFd>(std::move(fd));
    return read;
}

// How the walk reads its folders: here, reporting each file as it is listed, or on worker
// threads (see SearchWalkSink::readsOffThread), with the folders it will enter next read ahead.
class FolderReads {
public:
    explicit FolderReads(SearchWalkSink &sink) : m_sink(sink), m_offThread(sink.readsOffThread()) {}

    // Reads a folder. Off the thread its files are still to be handed over; nothing when the
    // sink stopped the walk.
    std::optional<FolderRead> read(const FolderRequest &request)
    {
        if (!m_offThread) {
            FolderRead read = readFolder(request, m_sink);
            return read.stopped ? std::nullopt : std::optional(std::move(read));
        }
        // A folder read ahead with an older pattern is read again with the one of its turn.
        std::erase_if(m_ahead, [&](const Ahead &ahead) { return ahead.request.pattern != request.pattern; });
        const auto ahead = std::find_if(m_ahead.begin(), m_ahead.end(),
                                        [&](const Ahead &a) { return a.request.path == request.path; });
        std::optional<platform::BlockingCall<FolderRead>> call;
        if (ahead != m_ahead.end()) {
            call.emplace(std::move(ahead->call));
            m_ahead.erase(ahead);
        } else {
            call.emplace(start(request));
        }
        return call->await([this] { return m_sink.shouldStop(); });
    }

    bool offThread() const { return m_offThread; }

    // Off the thread: starts reading the folders the walk enters next, in their order, on one
    // worker, once fewer than half of ReadAheadFolders are still being read or wait.
    void readAhead(const std::vector<FolderRequest> &upcoming)
    {
        if (m_ahead.size() + ReadAheadGroup > ReadAheadFolders)
            return;
        std::vector<FolderRequest> requests;
        for (const FolderRequest &request : upcoming) {
            if (requests.size() == ReadAheadGroup)
                break;
            if (std::none_of(m_ahead.begin(), m_ahead.end(),
                             [&](const Ahead &a) { return a.request.path == request.path; }))
                requests.push_back(request);
        }
        if (requests.empty())
            return;
        std::vector<std::pair<QByteArray, ReadCall>> calls;
        for (const FolderRequest &request : requests)
            calls.emplace_back(request.path, ReadCall{request});
        std::vector<platform::BlockingCall<FolderRead>> started =
            platform::BlockingCall<FolderRead>::startInOrder(std::move(calls));
        for (std::size_t i = 0; i < requests.size(); ++i)
            m_ahead.push_back({std::move(requests[i]), std::move(started[i])});
    }

    // Hands the files of an off-thread read to the sink, polling before each. False when the
    // sink stopped the walk.
    bool handOver(const FolderRead &read, const QByteArray &path)
    {
        for (const platform::DirEntry &entry : read.files) {
            if (m_sink.shouldStop() || !m_sink.fileFound(path, entry))
                return false;
        }
        return true;
    }

    // Runs a call that touches the file system here, or off the thread; nothing when the sink
    // stopped the walk while it waited.
    template <typename Call>
    std::optional<std::invoke_result_t<Call>> run(const QByteArray &subject, Call call)
    {
        if (!m_offThread)
            return call();
        return platform::BlockingCall(subject, std::move(call)).await([this] { return m_sink.shouldStop(); });
    }

    // Enough folders ahead that the interface thread seldom waits for one, on a few workers.
    static constexpr std::size_t ReadAheadFolders = 32;
    static constexpr std::size_t ReadAheadGroup = 8;

private:
    struct Ahead {
        FolderRequest request;
        platform::BlockingCall<FolderRead> call;
    };

    // A folder read on a worker: the files are gathered for the sink to receive later.
    struct ReadCall {
        FolderRequest request;
        FolderRead operator()() const
        {
            CollectingSink collected;
            FolderRead read = readFolder(request, collected);
            read.files = std::move(collected.files);
            return read;
        }
    };

    static platform::BlockingCall<FolderRead> start(const FolderRequest &request)
    {
        return platform::BlockingCall(request.path, ReadCall{request});
    }

    SearchWalkSink &m_sink;
    const bool m_offThread;
    std::vector<Ahead> m_ahead;
};

// A directory on the current branch whose subdirectories are being entered.
struct Level {
    QByteArray name;                 // its name in its parent (empty for the starting directory)
    qsizetype pathLength = 0;        // length of its path, with the trailing '/', in the walk's path
    SharedFd fd;                     // none when far up the branch, or when it vanished
    std::vector<QByteArray> subdirs; // subdirectories in enumeration order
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
        UniqueFd fd = ancestor ? duplicate(ancestor->get())
                               : UniqueFd(::open(start.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const QByteArray &name : names) {
            if (!fd.isOpen())
                break;
            fd = openChild(fd.get(), name);
        }
        return fd;
    });
    if (!fd)
        return false;
    if (fd->isOpen())
        branch[index].fd = std::make_shared<const UniqueFd>(std::move(*fd));
    else
        branch[index].unreachable = true;
    return true;
}

// The folders the walk enters after the one just read (`read`, at `path`), as far as they are
// known, up to `count`: its own subfolders, then the siblings still to enter on each level of
// the branch, deepest first. A level whose descriptor is closed ends the list.
std::vector<FolderRequest> upcomingFolders(const std::vector<Level> &branch, const FolderRead &read,
                                           const QByteArray &path, const FolderRequest &current,
                                           std::size_t count)
{
    std::vector<FolderRequest> upcoming;
    const auto add = [&](const SharedFd &parent, const std::vector<QByteArray> &names, std::size_t from,
                         const QByteArray &parentPath) {
        for (std::size_t i = from; i < names.size() && upcoming.size() < count; ++i)
            upcoming.push_back({parent, names[i], parentPath + names[i] + '/', current.pattern, true});
    };
    add(read.fd, read.subdirs, 0, path);
    for (auto level = branch.rbegin(); level != branch.rend() && upcoming.size() < count; ++level) {
        if (!level->hasNext())
            continue;
        if (!level->fd)
            break;
        add(level->fd, level->subdirs, level->next, path.left(level->pathLength));
    }
    return upcoming;
}

} // namespace

bool findFiles(const QByteArray &directory, SearchWalkSink &sink)
{
    FolderReads reads(sink);
    const std::optional<FolderRead> read = reads.read(FolderRequest::atPath(directory, sink.pattern(), false));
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
        std::optional<FolderRead> start = reads.read(FolderRequest::atPath(directory, std::nullopt, true));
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
        if (!parent.fd) {
            if (!reopen(branch, branch.size() - 1, path, reads))
                return false;
            continue;
        }
        const QByteArray name = std::exchange(parent.subdirs[parent.next++], QByteArray());
        path.truncate(parent.pathLength);
        path += name;
        sink.enteringDirectory(path);
        path += '/';

        const FolderRequest request{parent.fd, name, path, sink.pattern(), true};
        std::optional<FolderRead> child = reads.read(request);
        if (!child)
            return false;
        if (reads.offThread())
            reads.readAhead(upcomingFolders(branch, *child, path, request, FolderReads::ReadAheadFolders));
        if (!reads.handOver(*child, path))
            return false;
        if (child->subdirs.empty())
            continue;
        branch.push_back({name, path.size(), std::move(child->fd), std::move(child->subdirs)});
        if (branch.size() > MaxOpenLevels)
            branch[branch.size() - 1 - MaxOpenLevels].fd.reset();
    }
    return true;
}

} // namespace brindle
