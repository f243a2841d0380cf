#pragma once

// How the search walk (search_walk.h) reads its folders: on worker threads through
// platform/blocking_call.h, one hand-over per folder, with the folders the walk enters next read
// ahead while the interface thread hands the current one's files over.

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
    static constexpr int Limit = 32;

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

    // The folder at `path` itself.
    static FolderRequest atPath(const QByteArray &path, std::optional<QByteArray> pattern, bool wantSubdirs)
    {
        return {nullptr, {}, path, std::move(pattern), wantSubdirs};
    }
};

// What reading a folder gave.
struct FolderRead {
    SharedFd fd;                           // kept when it has subfolders to enter (and there was room)
    std::vector<QByteArray> subdirs;       // visible subfolders, no links, in enumeration order
    std::vector<platform::DirEntry> files; // still to be handed over
    int error = 0;                         // why the folder could not be opened, or 0
    // The first subfolder, read in the same call as the walk enters it next (its own first one
    // with it, a few levels down), so no hand-over waits for it.
    std::shared_ptr<FolderRead> firstSubdir;
};

class FolderReads {
public:
    // Enough folders ahead that the interface thread seldom waits for one, also on two
    // processors, handed to workers in groups so that a worker seldom has to be woken.
    static constexpr std::size_t ReadAheadFolders = 32;
    static constexpr std::size_t ReadAheadGroup = 8;
    // Reads kept for folders beyond the next ones, until the walk reaches them.
    static constexpr std::size_t MaxReadsAhead = 4 * ReadAheadFolders;

    explicit FolderReads(SearchWalkSink &sink) : m_sink(sink), m_shared{{}, sink.criteria(), sink.blockingCalls()} {}

    // What the reads on the workers share with the walk.
    struct Shared {
        KeptDescriptors kept;
        std::shared_ptr<const CriteriaMatch> criteria;
        platform::Executor calls; // where the reads run
    };

    // Reads a folder (its files still to be handed over), the wait polling the sink; nothing
    // when the sink stopped the walk (a read not returned is abandoned). Its first subfolders
    // are read with it, for `subdirPattern`, and kept for the walk's next steps.
    std::optional<FolderRead> read(const FolderRequest &request, const QByteArray &subdirPattern);

    // Starts reading the next of `upcoming` (the ReadAheadFolders folders the walk enters next,
    // in their order) not read yet, ReadAheadGroup of them one after another on one worker,
    // once that many of them are not read yet.
    void readAhead(const std::vector<FolderRequest> &upcoming);

    // Hands the files of a read to the sink, polling before each, and tells it of a folder that
    // could not be read. False when the sink stopped the walk.
    bool handOver(const FolderRead &read, const QByteArray &path);

    // Runs a call that touches the file system off the thread; nothing when the sink stopped
    // the walk while it waited.
    template <typename Call>
    std::optional<std::invoke_result_t<Call>> run(const QByteArray &subject, Call call)
    {
        return platform::BlockingCall(m_shared.calls, subject, std::move(call)).await([this] {
            return m_sink.shouldStop();
        });
    }

    KeptDescriptors &kept() { return m_shared.kept; }

private:
    struct Ahead {
        FolderRequest request;
        std::optional<platform::BlockingCall<FolderRead>> call; // none when read already
        std::shared_ptr<FolderRead> read;
    };
    // Keeps the first subfolder that came with `read` (of `request`) for the walk's next step.
    void keepFirstSubdir(const FolderRequest &request, FolderRead &read, const QByteArray &pattern);

    SearchWalkSink &m_sink;
    Shared m_shared;
    std::vector<Ahead> m_ahead;
};

} // namespace brindle
