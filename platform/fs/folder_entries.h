#pragma once

// The entries of a folder as one read of it saw them, for a walk that checks many files of one
// folder right one after another: one read costs about what a few single looks cost, and then
// each check is a lookup in memory.

#include "platform/fs/file_identity.h"

#include <QByteArrayView>

#include <optional>
#include <string_view>
#include <vector>

namespace platform {

class FolderEntries {
public:
    // Reads the open folder `folder` (O_PATH will do) for `checks` looks at its entries, or gives
    // nothing where that would not pay (a folder too large for so few looks) or could not be
    // trusted: only local file systems whose listing gives each entry the inode number a stat
    // gives, and whose files share their folder's device, are read.
    static std::optional<FolderEntries> read(int folder, qsizetype checks);

    // The names point into the records read: a move keeps them, a copy would not.
    FolderEntries(FolderEntries &&) noexcept = default;
    FolderEntries &operator=(FolderEntries &&) noexcept = default;
    FolderEntries(const FolderEntries &) = delete;
    FolderEntries &operator=(const FolderEntries &) = delete;

    // Whether the entry `name` was listed as the entry `identity` tells, and no folder; an
    // unknown identity asks for no folder alone. False for an entry not listed or listed without
    // its type: only a look at the entry itself can tell then.
    bool shows(QByteArrayView name, const FileIdentity &identity) const;

private:
    struct Listed {
        std::string_view name;
        quint64 inode;
        unsigned char type; // DT_*
    };

    FolderEntries() = default;

    quint64 m_device = 0;
    std::vector<char> m_records;  // the listing as the system gave it, which the names point into
    std::vector<Listed> m_entries; // by name
};

} // namespace platform
