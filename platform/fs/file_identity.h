#pragma once

#include <QtGlobal>

namespace platform {

// What a search found: the entry's own device and inode (a link's own, not its target's) and
// whether it was a regular file. An inode of 0 stands for an identity not known (a path typed in).
// With it, how the search reached the file: `rootLength` leading bytes of its path name the folder
// the search was given (ending in '/'), whose symbolic links are the user's own and are followed
// again; below it no link is. 0: no part of the path is, no link anywhere is followed.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool regular = false;
    quint32 rootLength = 0;

    bool known() const { return inode != 0; }
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

} // namespace platform
