#pragma once

#include "brindle/logic/file_dates.h"
#include "platform/blocking_call.h"
#include "platform/fs/dir_listing.h"

#include <QByteArray>

#include <memory>

namespace brindle {

class CriteriaMatch;

// What a search walk asks of its caller. The walk reads its folders on worker threads
// (platform/blocking_call.h) and reads no controls: the caller answers from the live settings,
// runs events, and receives the files found, on its own thread. A folder that does not answer
// never holds the caller up past a stop.
class SearchWalkSink {
public:
    virtual ~SearchWalkSink() = default;
    // Polled before each file handed over and each subdirectory, and while a read is waited
    // for; true stops the walk at once (a read not returned is abandoned).
    virtual bool shouldStop() = 0;
    // The file-name pattern, read once for each directory whose files are scanned.
    virtual QByteArray pattern() = 0;
    // A subdirectory is about to be scanned; `path` has no trailing '/'.
    virtual void enteringDirectory(const QByteArray &path) = 0;
    // A file (not a directory) whose name matched, with its details and its three times as local
    // date-time values (LocalTimeConverter::localFileDates, made on the worker that read it; NaN
    // without details); `directory` ends in '/'. Returning false stops the walk.
    virtual bool fileFound(const QByteArray &directory, const platform::DirEntry &entry, const FileDates &dates) = 0;
    // What the walk applies beyond the pattern, asked once a walk: the folders it enters (hidden
    // ones, exclusions, one file system). None for the plain rules. The files' own bounds (size,
    // days) are the sink's to test, with the details fileFound receives.
    virtual std::shared_ptr<const CriteriaMatch> criteria() { return nullptr; }
    // Whether fileFound needs each file's details (size, times, identity, the read-only bit),
    // asked once a walk. Without them an entry has its name and the bits its folder's listing
    // gives, and costs no call of its own.
    virtual bool wantsDetails() { return true; }
    // Where the walk's folder reads run, asked once a walk.
    virtual platform::Executor blockingCalls() = 0;
    // Whether the program goes on after the walk, so that the memory its workers freed is handed
    // back to the system at the walk's end. A program that ends with the walk leaves it to its end.
    virtual bool outlivesWalk() { return true; }
    // A folder that could not be read, for a reason other than having vanished (`error` is the
    // system's error number); `path` ends in '/'.
    virtual void folderNotRead(const QByteArray &path, int error)
    {
        (void)path;
        (void)error;
    }
};

// Lists the matching files directly inside `directory`, a path ending in '/', in enumeration
// order. A directory that is gone or unreadable yields nothing. False when the sink stopped it.
bool findFiles(const QByteArray &directory, SearchWalkSink &sink);

// Walks the subdirectories below `directory` (ending in '/'), depth first and pre-order in
// enumeration order: each one's files, then each of its own subdirectories complete with its
// subtree, before the next sibling. Links to directories are never entered, nor hidden
// subdirectories or the ones the sink's criteria leave out; a subdirectory that vanishes or
// cannot be read yields nothing. Each folder is listed
// once. The walk opens each folder by its name in its parent or by its path below `directory`,
// following no link either way, and holds fewer than 64 descriptors whatever the tree's depth or
// width, so a tree thousands of levels deep works. False when the sink stopped it.
bool findDirs(const QByteArray &directory, SearchWalkSink &sink);

} // namespace brindle
