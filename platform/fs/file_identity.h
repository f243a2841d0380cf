#pragma once

#include <QtGlobal>

namespace platform {

// What a search found: the entry's own device and inode (a link's own, not its target's) and
// whether it was a regular file. An inode of 0 stands for an identity not known (a path typed in).
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool regular = false;

    bool known() const { return inode != 0; }
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

} // namespace platform
