#include "platform/fs/folder_entries.h"

#include "platform/fs/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>

namespace platform {

namespace {

// A read opens the folder, lists it and closes it again: under a handful of looks, single looks
// cost less.
constexpr qsizetype MinChecks = 8;
// What a read costs grows with the folder's size in bytes (a folder that once held many entries
// keeps its size), a look at one entry not: the folder is read only while it has at most this
// many bytes for each look the read saves. A look costs about as much as listing a tenth of a
// block of entries.
constexpr qint64 BytesPerCheck = 256;
constexpr std::size_t ReadSize = 32 * 1024;

// File systems whose listing gives the inode number a stat gives, on the folder's own device
// (a Btrfs subvolume has a device of its own, but is a folder). Network, FUSE and layered file
// systems may list other numbers, or files on other devices.
bool listsStatIdentities(const struct statfs &fs)
{
    switch (fs.f_type) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<FolderEntries> FolderEntries::read(int folder, qsizetype checks)
{
    struct statfs fs;
    struct stat st;
    if (checks < MinChecks || ::fstatfs(folder, &fs) != 0 || !listsStatIdentities(fs) || ::fstat(folder, &st) != 0
        || st.st_size > checks * BytesPerCheck)
        return std::nullopt;
    const UniqueFd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.isOpen())
        return std::nullopt;
    FolderEntries entries;
    entries.m_device = quint64(st.st_dev);
    std::size_t used = 0;
    for (;;) {
        entries.m_records.resize(used + ReadSize);
        const ssize_t got = ::getdents64(listing.get(), entries.m_records.data() + used, ReadSize);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        used += std::size_t(got);
    }
    entries.m_records.resize(used);
    // The names point into the records, which stay where they are from here on.
    for (std::size_t at = 0; at < used;) {
        const auto *record = reinterpret_cast<const struct dirent64 *>(entries.m_records.data() + at);
        entries.m_entries.push_back({std::string_view(record->d_name), quint64(record->d_ino), record->d_type});
        at += record->d_reclen;
    }
    std::sort(entries.m_entries.begin(), entries.m_entries.end(),
              [](const Listed &a, const Listed &b) { return a.name < b.name; });
    return entries;
}

bool FolderEntries::shows(QByteArrayView name, const FileIdentity &identity) const
{
    const std::string_view wanted(name.data(), std::size_t(name.size()));
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), wanted,
                                     [](const Listed &entry, std::string_view key) { return entry.name < key; });
    if (it == m_entries.end() || it->name != wanted || it->type == DT_UNKNOWN || it->type == DT_DIR)
        return false;
    if (!identity.known())
        return true;
    return identity.device == m_device && identity.inode == it->inode && identity.regular == (it->type == DT_REG);
}

} // namespace platform
