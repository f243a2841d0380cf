#include "platform/fs/dir_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

namespace {

quint32 attributesFromMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return DirectoryAttribute;
    if (S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode))
        return SystemAttribute;
    return 0;
}

quint32 attributesFromType(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return DirectoryAttribute;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
        return SystemAttribute;
    default:
        return 0;
    }
}

FileTime fromStatx(const struct statx_timestamp &ts)
{
    return fileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

bool isWritableByUs(const struct statx &st, uid_t uid, gid_t gid)
{
    if (uid == 0)
        return true;
    if (st.stx_uid == uid)
        return st.stx_mode & S_IWUSR;
    if (st.stx_gid == gid)
        return st.stx_mode & S_IWGRP;
    return st.stx_mode & S_IWOTH;
}

// Whether openat2 is missing (a kernel before 5.6): learnt at the first call.
std::atomic<bool> g_noOpenat2{false};

// `relative` (a NUL-ended path) below `dirFd` in one call, refusing any link on the way.
int openWithoutLinks(int dirFd, const char *relative)
{
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    return int(::syscall(SYS_openat2, dirFd, relative, &how, sizeof how));
}

// The same a name at a time, for a kernel without openat2.
int openNameByName(int dirFd, char *relative)
{
    UniqueFd held;
    int from = dirFd;
    for (char *name = relative; name;) {
        char *const slash = std::strchr(name, '/');
        if (slash)
            *slash = 0;
        const int fd = ::openat(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return -1;
        held.reset(fd);
        from = fd;
        name = slash ? slash + 1 : nullptr;
    }
    return held.release();
}

// A sandbox that filters system calls may refuse openat2 with EPERM, which it never gives for a
// folder otherwise: the names are then opened one by one.
int openPiece(int dirFd, char *relative)
{
    if (!g_noOpenat2.load(std::memory_order_relaxed)) {
        const int fd = openWithoutLinks(dirFd, relative);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        if (errno == ENOSYS)
            g_noOpenat2.store(true, std::memory_order_relaxed);
    }
    return openNameByName(dirFd, relative);
}

} // namespace

UniqueFd openDirectoryBelow(int dirFd, QByteArrayView relative)
{
    while (relative.endsWith('/'))
        relative.chop(1);
    if (relative.isEmpty()) {
        errno = ENOENT;
        return UniqueFd();
    }
    UniqueFd held;
    int from = dirFd;
    char piece[PATH_MAX];
    while (!relative.isEmpty()) {
        // The longest run of whole names that one call takes.
        qsizetype length = relative.size();
        if (length >= qsizetype(sizeof piece)) {
            length = QByteArrayView(relative.data(), sizeof piece).lastIndexOf('/');
            if (length <= 0) {
                errno = ENAMETOOLONG;
                return UniqueFd();
            }
        }
        std::memcpy(piece, relative.data(), std::size_t(length));
        piece[length] = 0;
        const int fd = openPiece(from, piece);
        if (fd < 0)
            return UniqueFd();
        held.reset(fd);
        from = fd;
        relative = relative.sliced(std::min(length + 1, relative.size()));
    }
    return held;
}

DirReader::DirReader(const QByteArray &path) : m_uid(geteuid()), m_gid(getegid())
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && !(m_dir = ::fdopendir(fd)))
        ::close(fd);
}

DirReader::DirReader(int parentFd, const char *name) : m_uid(geteuid()), m_gid(getegid())
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && !(m_dir = ::fdopendir(fd)))
        ::close(fd);
}

DirReader::DirReader(UniqueFd fd) : m_uid(geteuid()), m_gid(getegid())
{
    if (fd.isOpen() && (m_dir = ::fdopendir(fd.get())))
        fd.release();
}

DirReader::~DirReader()
{
    if (m_dir)
        ::closedir(m_dir);
}

int DirReader::fd() const
{
    return m_dir ? ::dirfd(m_dir) : -1;
}

bool DirReader::next()
{
    if (!m_dir)
        return false;
    while (const dirent *e = ::readdir(m_dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        m_name = e->d_name;
        m_nameLength = qsizetype(std::strlen(e->d_name));
        m_type = e->d_type;
        m_typeResolved = false;
        return true;
    }
    m_name = nullptr;
    m_nameLength = 0;
    return false;
}

void DirReader::resolveType()
{
    if (m_typeResolved)
        return;
    m_typeResolved = true;
    m_isLink = m_type == DT_LNK;
    quint32 bits = m_name[0] == '.' ? quint32(HiddenAttribute) : 0u;
    if (m_type == DT_UNKNOWN || m_type == DT_LNK) {
        struct stat st {};
        if (m_type == DT_UNKNOWN && ::fstatat(fd(), m_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            m_isLink = S_ISLNK(st.st_mode);
        // A link shows what it points to, so a link to a folder lists as a folder.
        if (m_isLink ? ::fstatat(fd(), m_name, &st, 0) == 0 : m_type == DT_UNKNOWN)
            bits |= attributesFromMode(st.st_mode);
    } else {
        bits |= attributesFromType(m_type);
    }
    m_quick = bits;
}

quint32 DirReader::quickAttributes()
{
    resolveType();
    return m_quick;
}

bool DirReader::isSymlink()
{
    resolveType();
    return m_isLink;
}

DirEntry DirReader::briefEntry()
{
    DirEntry entry;
    entry.name = nameBytes();
    entry.attributes = quickAttributes();
    entry.isSymlink = m_isLink;
    return entry;
}

bool DirReader::readDetails(DirEntry &entry)
{
    resolveType();
    struct statx st {};
    const unsigned mask = STATX_TYPE | STATX_INO | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_ATIME
                          | STATX_MTIME | STATX_BTIME;
    // Times are the link's own target's for a link, as a listing of the link's folder shows them.
    const int flags = m_isLink ? AT_STATX_SYNC_AS_STAT : AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT;
    if (::statx(fd(), m_name, flags, mask, &st) != 0
        && (!m_isLink
            || ::statx(fd(), m_name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, mask, &st) != 0))
        return false;
    entry.name = nameBytes();
    entry.isSymlink = m_isLink;
    // A link's times are its target's, but it is the link itself that an action works on.
    struct statx own {};
    const struct statx &self = m_isLink && ::statx(fd(), m_name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                                                   STATX_TYPE | STATX_INO, &own) == 0
                                   ? own
                                   : st;
    entry.identity = {quint64(makedev(self.stx_dev_major, self.stx_dev_minor)), quint64(self.stx_ino),
                      S_ISREG(self.stx_mode)};
    entry.attributes = (m_name[0] == '.' ? quint32(HiddenAttribute) : 0u) | attributesFromMode(st.stx_mode);
    if (!isWritableByUs(st, m_uid, m_gid))
        entry.attributes |= ReadOnlyAttribute;
    entry.size = qint64(st.stx_size);
    entry.creationTime = (st.stx_mask & STATX_BTIME)
                             ? birthTimeFromUnix(st.stx_btime.tv_sec, st.stx_btime.tv_nsec)
                             : 0;
    entry.lastAccessTime = fromStatx(st.stx_atime);
    entry.lastWriteTime = fromStatx(st.stx_mtime);
    // The DOS form stands in only for a time the file system keeps none of. Converting to local
    // time takes the C library's one time-zone lock, which parallel folder reads would queue on.
    entry.dosLastWrite = entry.creationTime && entry.lastAccessTime && entry.lastWriteTime
                             ? 0
                             : fileTimeToDosLocal(entry.lastWriteTime);
    return true;
}

} // namespace platform
