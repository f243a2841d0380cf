#pragma once

// How the search walk (search_walk.h) reads one folder: here, reporting each file to the sink
// as it is listed, or on worker threads through platform/blocking_call.h, one hand-over per
// folder, with the folders the walk enters next read ahead while the interface thread hands the
// current one's files over.

#include "brindle/logic/search_walk.h"
#include "platform/blocking_call.h"
#include "platform/fs/unique_fd.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace brindle {

using SharedFd = std::shared_ptr<const platform::UniqueFd>;

// A second descriptor of the open `fd`, or none.
platform::UniqueFd duplicate(int fd);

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
    SharedFd fd;                           // the folder, kept open when it has subfolders to enter
    std::vector<QByteArray> subdirs;       // visible subfolders, no links, in enumeration order
    std::vector<platform::DirEntry> files; // read off the thread: still to be handed over
    bool stopped = false;                  // the sink stopped the walk in the middle
    int error = 0;                         // why the folder could not be opened, or 0
    // Off the thread: the first subfolder read in the same call, as the walk enters it next
    // (its own first subfolder with it, and so on down), so no hand-over waits for it.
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

    // Reads off the thread when the sink asks for it (SearchWalkSink::readsOffThread).
    explicit FolderReads(SearchWalkSink &sink)
        : m_sink(sink), m_offThread(sink.readsOffThread()), m_criteria(sink.criteria())
    {
    }

    bool offThread() const { return m_offThread; }

    // Reads a folder. Off the thread its files are still to be handed over, and the wait polls
    // the sink; nothing when the sink stopped the walk (a read not returned is abandoned).
    std::optional<FolderRead> read(const FolderRequest &request);

    // Off the thread: starts reading the next of `upcoming` (the ReadAheadFolders folders the walk
    // enters next, in their order) not read yet, ReadAheadGroup of them one after another on one
    // worker, once that many of them are not read yet.
    void readAhead(const std::vector<FolderRequest> &upcoming);

    // Hands the files of an off-thread read to the sink, polling before each, and tells it of a
    // folder that could not be read. False when the sink stopped the walk.
    bool handOver(const FolderRead &read, const QByteArray &path);

    // Runs a call that touches the file system here, or off the thread; nothing when the sink
    // stopped the walk while it waited.
    template <typename Call>
    std::optional<std::invoke_result_t<Call>> run(const QByteArray &subject, Call call)
    {
        if (!m_offThread)
            return call();
        return platform::BlockingCall(subject, std::move(call)).await([this] { return m_sink.shouldStop(); });
    }

private:
    struct Ahead {
        FolderRequest request;
        std::optional<platform::BlockingCall<FolderRead>> call; // none when read already
        std::shared_ptr<FolderRead> read;
    };
    // Keeps the first subfolder that came with `read` (of `request`) for the walk's next step.
    void keepFirstSubdir(const FolderRequest &request, FolderRead &read);

    SearchWalkSink &m_sink;
    const bool m_offThread;
    const std::shared_ptr<const CriteriaMatch> m_criteria;
    std::vector<Ahead> m_ahead;
};

} // namespace brindle
