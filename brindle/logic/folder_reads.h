#pragma once

// How the search walk (search_walk.h) reads its folders: on worker threads through
// platform/blocking_call.h, many at once, ahead of the walk, while the interface thread hands
// the files of those read over in the walk's order.

#include "brindle/logic/search_walk.h"
#include "platform/blocking_call.h"
#include "platform/fs/unique_fd.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace brindle {

using SharedFd = std::shared_ptr<const platform::UniqueFd>;

// A second descriptor of the open `fd`, or none.
platform::UniqueFd duplicate(int fd);

// The descriptors a walk keeps open (the folders of its branch and of its reads ahead), counted
// so that they stay few whatever the tree's shape. Shared with the reads on the workers, which
// may outlive the walk.
class KeptDescriptors {
public:
    // At most this many are kept on the way (see keep); the branch and the reads under way add
    // a bounded few (see search_walk.cpp).
    static constexpr int Limit = 20;

    // Keeps `fd` as a shared descriptor, counted until its last holder lets it go; none when
    // the limit is reached, unless `always` (a folder the walk enters now).
    SharedFd keep(platform::UniqueFd fd, bool always) const;

private:
    std::shared_ptr<std::atomic<int>> m_count = std::make_shared<std::atomic<int>>(0);
};

// A folder to read: `path` itself, or the entry `name` of the open folder `parent`, never
// following a final link.
struct FolderRequest {
    SharedFd parent;
    QByteArray name;
    QByteArray path;                   // ends in '/'
    std::optional<QByteArray> pattern; // the files matching it are wanted
    bool wantSubdirs = false;
    // Its place in the walk: the indexes of the folder and of its ancestors among their
    // siblings, four bytes each, big-endian, so that byte order is the walk's order.
    QByteArray order;
    // The pattern its subfolders are read for, when they are read ahead.
    QByteArray subdirPattern;

    // The folder at `path` itself, the first of a walk.
    static FolderRequest atPath(const QByteArray &path, std::optional<QByteArray> pattern, bool wantSubdirs,
                                QByteArray subdirPattern)
    {
        return {nullptr, {}, path, std::move(pattern), wantSubdirs, {}, std::move(subdirPattern)};
    }
    // The place of the `index`th subfolder of the folder at `order`.
    static QByteArray childOrder(const QByteArray &order, std::size_t index);
};

// What reading a folder gave.
struct FolderRead {
    SharedFd fd;                           // kept when it has subfolders to enter (and there was room)
    std::vector<QByteArray> subdirs;       // visible subfolders, no links, in enumeration order
    std::vector<platform::DirEntry> files; // still to be handed over
    int error = 0;                         // why the folder could not be opened, or 0
};

class ReadAhead;

// The folders of one walk, read on worker threads ahead of it. Each read, once done, puts the
// subfolders it found in line, and the workers read next whichever folder in line comes first in
// the walk's order: the walk finds the folders it enters next mostly read already, many are read
// at once (which a share that answers each call late needs), and a worker reads folder after
// folder without a hand-over between threads for each.
class FolderReads {
public:
    // Reads under way at once, and folders read or being read ahead of the walk. The reads under
    // way hold two descriptors each for a moment, beside those kept (KeptDescriptors): the walk
    // stays below 64 descriptors.
    static constexpr std::size_t ReadsAtOnce = 10;
    static constexpr std::size_t MaxFoldersAhead = 1024;

    explicit FolderReads(SearchWalkSink &sink);
    // Reads under way go on to their end on their workers; nothing more is read.
    ~FolderReads();
    FolderReads(const FolderReads &) = delete;
    FolderReads &operator=(const FolderReads &) = delete;

    // What the reads on the workers share with the walk.
    struct Shared {
        KeptDescriptors kept;
        std::shared_ptr<const CriteriaMatch> criteria;
        platform::Executor calls; // where the reads run
    };

    // The folder of `request` (its files still to be handed over), read ahead already or read
    // now, the wait polling the sink; nothing when the sink stopped the walk (a read not returned
    // is abandoned). A folder read ahead for another pattern is read again.
    std::optional<FolderRead> read(const FolderRequest &request);

    // Whether the folder of `request` is read ahead (or in line to be) for its pattern: read()
    // then needs no descriptor of its parent.
    bool isAhead(const FolderRequest &request);

    // Hands the files of a read to the sink, polling before each, and tells it of a folder that
    // could not be read. False when the sink stopped the walk.
    bool handOver(const FolderRead &read, const QByteArray &path);

    // Runs a call that touches the file system off the thread; nothing when the sink stopped
    // the walk while it waited.
    template <typename Call>
    std::optional<std::invoke_result_t<Call>> run(const QByteArray &subject, Call call)
    {
        return platform::BlockingCall(calls(), subject, std::move(call)).await([this] { return m_sink.shouldStop(); });
    }

    KeptDescriptors &kept();
    const platform::Executor &calls();

private:
    SearchWalkSink &m_sink;
    std::shared_ptr<ReadAhead> m_ahead;
};

} // namespace brindle
