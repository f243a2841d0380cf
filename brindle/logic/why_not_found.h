#pragma once

// "Why not found?": the first rule of the search as now set that leaves a path out of it. The
// facts about the path and the folders above it are gathered first (gatherPathFacts, which may
// block on a file system and so runs off the interface thread); whyNotFound then decides from
// them alone.

#include "brindle/logic/file_dates.h"
#include "brindle/logic/saved_search.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace brindle {

// One folder on the way from a listed folder down to the file.
struct FolderFacts {
    QByteArray path;       // no trailing '/' (but "/" itself)
    bool isLink = false;   // a symbolic link (the listed folder itself is followed)
    bool readable = false; // it opens and lists
    quint64 device = 0;    // its file system
};

struct PathFacts {
    QByteArray path; // as asked, absolute and clean
    // The entry at the path as the search's folder read sees it: none when there is none.
    struct File {
        bool isFolder = false;
        qint64 size = 0;
        FileDates dates{};
    };
    std::optional<File> file;
    // For each listed folder that holds the path, in list order: that folder, then each folder
    // below it down to the one holding the path.
    std::vector<std::vector<FolderFacts>> chains;
};

// Looks at `path` (absolute) and at the folders between it and each of `folders` (the listed
// ones, absolute) that hold it. Blocks on the file systems involved.
PathFacts gatherPathFacts(const QByteArray &path, const QList<QByteArray> &folders);

// The first rule of `search` that leaves the path out, in a sentence, or "It would be found."
// `today` (a day number) resolves the ages.
QString whyNotFound(const SavedSearch &search, const PathFacts &facts, int today);

} // namespace brindle
