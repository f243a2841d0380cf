#pragma once

// One folder of a search walk, and how a worker reads it (folder_reads.h puts the reads in line).

#include "brindle/logic/file_dates.h"
#include "brindle/logic/search_criteria.h"
#include "platform/fs/dir_listing.h"
#include "platform/fs/unique_fd.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace brindle {

using SharedFd = std::shared_ptr<const platform::UniqueFd>;

// One folder of a walk. Its read fills everything below `done` on a worker; the walk looks at
// them only once `done` is set.
struct WalkFolder {
    QByteArray path; // ends in '/'
    // Its place in the walk: the indexes of the folder and of its ancestors among their
    // siblings, four bytes each, big-endian, so that byte order is the walk's order.
    QByteArray order;
    bool wantFiles = true;
    bool wantSubfolders = true;
    bool inLine = false; // put in line to be read (under the read-ahead's lock)
    // The pattern its files are read for, and its parent's descriptor when one was kept, set
    // before its read.
    QByteArray pattern;
    SharedFd parent;

    std::atomic<bool> done{false};
    std::vector<platform::DirEntry> files;               // still to be handed over
    std::vector<FileDates> dates;                        // theirs, when their details are read
    std::vector<std::shared_ptr<WalkFolder>> subfolders; // to enter, in enumeration order
    int error = 0;                                       // why it could not be opened, or 0
};

// Where a walk opens the folders below its starting one when their parent's descriptor was not
// kept: that folder's descriptor, and the length of its path, which the paths below begin with.
// None for the starting folder itself.
struct Anchor {
    int fd = -1;
    qsizetype pathLength = 0;
};

// The descriptors of folders kept while their subfolders wait to be read, so that each is opened
// by its name in one call rather than by its path below the anchor, a call for each name on a
// share that caches none. Counted, so that they stay few whatever the tree's shape.
class KeptFolders {
public:
    static constexpr int Limit = 24;

    // A second descriptor of the open `fd`, kept until its last holder lets it go; none at the
    // limit.
    SharedFd keep(int fd) const;

private:
    std::shared_ptr<std::atomic<int>> m_count = std::make_shared<std::atomic<int>>(0);
};

// What a walk's reads share, fixed once the walk has started.
struct ReadRules {
    std::shared_ptr<const CriteriaMatch> criteria;
    bool details = true; // the files' details are read (SearchWalkSink::wantsDetails)
    KeptFolders kept;
};

// Reads folders on one worker, one after another, keeping the pattern compiled last and the
// offsets from UTC met.
class FolderReader {
public:
    explicit FolderReader(const ReadRules &rules) : m_rules(rules) {}

    // One pass over `folder`, opened from its parent's descriptor or else from `anchor`: the
    // files matching its pattern, with their details only for names that match, and the
    // subfolders to enter. With `keep`, a second descriptor of the folder is left there.
    void read(WalkFolder &folder, Anchor anchor, platform::UniqueFd *keep = nullptr);

private:
    void readFolder(WalkFolder &folder, Anchor anchor, platform::UniqueFd *keep);

    const ReadRules &m_rules;
    QByteArray m_patternText;
    std::optional<NamePatterns> m_pattern;
    LocalTimeConverter m_times;
};

} // namespace brindle
