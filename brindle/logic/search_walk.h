#pragma once

#include "platform/fs/dir_listing.h"

#include <QByteArray>

#include <memory>

namespace brindle {

class CriteriaMatch;

// What a search walk asks of its caller. The walk reads no controls and shows nothing: the
// caller answers from the live settings, pumps events, and receives the files found.
class SearchWalkSink {
public:
    virtual ~SearchWalkSink() = default;
    // Polled before each directory entry and each subdirectory; true stops the walk at once.
    virtual bool shouldStop() = 0;
    // The file-name pattern, read once for each directory whose files are scanned.
    virtual QByteArray pattern() = 0;
    // A subdirectory is about to be scanned; `path` has no trailing '/'.
    virtual void enteringDirectory(const QByteArray &path) = 0;
    // A file (not a directory) whose name matched, with its details; `directory` ends in '/'.
    // Returning false stops the walk.
    virtual bool fileFound(const QByteArray &directory, const platform::DirEntry &entry) = 0;
    // What the walk applies beyond the pattern, asked once a walk: the folders it enters (hidden
    // ones, exclusions, one file system). None for the plain rules. The files' own bounds (size,
    // days) are the sink's to test, with the details fileFound receives.
    virtual std::shared_ptr<const CriteriaMatch> criteria() { return nullptr; }
    // A folder that could not be read, for a reason other than having vanished (`error` is the
    // system's error number); `path` ends in '/'.
    virtual void folderNotRead(const QByteArray &path, int error)
    {
        (void)path;
        (void)error;
    }
    // Whether the walk reads its folders on a worker thread (platform/blocking_call.h), one
    // hand-over per folder with the next folder read ahead meanwhile, polling shouldStop while
    // it waits and handing the files over afterwards; a stop abandons a read that has not
    // returned. Otherwise each folder is read here, each file reported as it is listed.
    virtual bool readsOffThread() const { return false; }
};

// Lists the matching files directly inside `directory`, a path ending in '/', in enumeration
// order. A directory that is gone or unreadable yields nothing. False when the sink stopped it.
bool findFiles(const QByteArray &directory, SearchWalkSink &sink);

// Walks the subdirectories below `directory` (ending in '/'), depth first and pre-order in
// enumeration order: each one's files, then each of its own subdirectories complete with its
// subtree, before the next sibling. Links to directories are never entered, nor hidden
// subdirectories or the ones the sink's criteria leave out; a subdirectory that vanishes or
// cannot be read yields nothing. The walk is iterative
// and holds a bounded number of descriptors, opening each level relative to its parent, so a
// tree thousands of levels deep works. False when the sink stopped it.
bool findDirs(const QByteArray &directory, SearchWalkSink &sink);

} // namespace brindle
