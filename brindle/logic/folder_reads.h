#pragma once

// How the search walk (search_walk.h) reads its folders: on worker threads through
// platform/blocking_call.h, many at once and ahead of the walk, while the interface thread hands
// the files of those read over in the walk's order.

#include "brindle/logic/folder_reader.h"
#include "brindle/logic/search_walk.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace brindle {

class ReadAhead;

// The folders of one walk, read on worker threads ahead of it. A worker reads the folder in line
// that comes first in the walk's order and puts the subfolders it found in line, then reads the
// next, with no hand-over between threads for each: the walk finds the folders it enters next
// mostly read already, and takes each without a lock. The subfolders of the starting folder are
// read, with what is below them, only once the walk has entered the first of them (see
// readAhead): those removed as the walk begins are not listed. Many are read at once, which a
// share that answers each call late needs. Folders are opened by their name in their parent while
// few parents are kept open (KeptFolders), else by their path below the walk's starting folder,
// following no link either way: the walk holds fewer than 64 descriptors whatever the tree's
// depth or width.
class FolderReads {
public:
    // Reads under way at once; each holds two descriptors at most, beside the one of the starting
    // folder and those kept (KeptFolders::Limit): the walk stays below 64 descriptors.
    static constexpr std::size_t ReadsAtOnce = 16;
    // Folders read or being read ahead of the walk, not handed over yet, beyond which only the
    // one the walk waits for is read.
    static constexpr std::size_t MaxFoldersAhead = 2048;

    explicit FolderReads(SearchWalkSink &sink);
    // Reads under way go on to their end on their workers; nothing more is read.
    ~FolderReads();
    FolderReads(const FolderReads &) = delete;
    FolderReads &operator=(const FolderReads &) = delete;

    // The folder at `path` (ending in '/') that a walk starts from, read for its files matching
    // `pattern` when `files` and for its subfolders when `subfolders`, the wait polling the sink;
    // nothing when the sink stopped the walk (a read not returned is abandoned). Its subfolders,
    // and theirs, are read ahead from then on, for the pattern last waited for.
    std::shared_ptr<WalkFolder> start(const QByteArray &path, const QByteArray &pattern, bool files, bool subfolders);

    // Waits for the read of `folder`, a subfolder of one waited for, polling the sink; its files
    // are then those matching `pattern` (a folder read ahead for another is read again). False
    // when the sink stopped the walk.
    bool wait(const std::shared_ptr<WalkFolder> &folder, const QByteArray &pattern);

    // Puts `folder`, a subfolder of the starting one, in line to be read ahead with the folders
    // below it.
    void readAhead(const std::shared_ptr<WalkFolder> &folder);

    // Hands the files of a folder waited for to the sink, polling before each, and tells it of a
    // folder that could not be read; the files go, and another folder may be read ahead in their
    // place. False when the sink stopped the walk.
    bool handOver(WalkFolder &folder);

    // The walk is done with `folder` and what it holds.
    void release(std::shared_ptr<WalkFolder> folder);
    // The walk has gone through to its end: little is left to free.
    void end();

    // What the walk is done with, freed on a worker: a million files' names freed on this thread
    // would cost it as much as appending their rows.
    struct Spent {
        std::vector<std::vector<platform::DirEntry>> files;
        std::vector<std::shared_ptr<WalkFolder>> folders;
        std::size_t entries = 0;
    };

private:
    void spend();

    SearchWalkSink &m_sink;
    std::shared_ptr<ReadAhead> m_ahead;
    Spent m_spent;
    QByteArray m_pattern; // the one last waited for
    bool m_ended = false;
};

} // namespace brindle
