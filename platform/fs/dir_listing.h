#pragma once

#include "platform/fs/file_identity.h"
#include "platform/fs/file_time.h"
#include "platform/fs/unique_fd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <dirent.h>
#include <sys/types.h>

namespace platform {

// Attribute bits of a directory entry, in the values the search and the tree test for.
enum Attribute : quint32 {
    ReadOnlyAttribute = 0x01,    // no write permission for this user
    HiddenAttribute = 0x02,      // the name starts with '.'
    SystemAttribute = 0x04,      // a special file: FIFO, socket or device
    VolumeLabelAttribute = 0x08, // never set on Linux; kept so callers can test for it
    DirectoryAttribute = 0x10,   // a directory, or a symbolic link to one
};

// One listed entry with everything the listing knows of it.
struct DirEntry {
    QByteArray name;             // the exact bytes of the name
    quint32 attributes = 0;
    bool isSymlink = false;      // a link: a directory link is never entered by a walk
    FileIdentity identity;       // the entry's own (a link's, not its target's)
    qint64 size = 0;             // bytes, from the same call as the times
    FileTime creationTime = 0;   // birth time where the file system keeps one, else 0
    FileTime lastAccessTime = 0;
    FileTime lastWriteTime = 0;
    DosDateTime dosLastWrite = 0; // the local last-write time in DOS form, for a time that is 0
                                  // (0 while the three times are all known)
};

// Reads one directory, entry by entry, cheaply: next() costs no stat for most entries (the
// directory, hidden and system bits come from the entry type), and times are read only when a
// caller asks for them. "." and ".." are never yielded. The directory is closed on destruction.
class DirReader {
public:
    // Opens a directory by path. A failure (gone, unreadable, not a directory) lists nothing.
    explicit DirReader(const QByteArray &path);
    // Opens the entry `name` of an open directory without following a final symbolic link, so
    // deep walks need no long paths.
    DirReader(int parentFd, const char *name);
    // Reads the directory open as `fd`, which it takes over.
    explicit DirReader(UniqueFd fd);
    ~DirReader();
    DirReader(const DirReader &) = delete;
    DirReader &operator=(const DirReader &) = delete;

    bool isOpen() const { return m_dir != nullptr; }
    int fd() const; // -1 when not open

    // Advances to the next entry; false at the end or on a read error.
    bool next();

    const char *name() const { return m_name; }
    qsizetype nameLength() const { return m_nameLength; }
    QByteArray nameBytes() const { return QByteArray(m_name, m_nameLength); }

    // Directory, hidden and system bits of the current entry (no read-only bit). Stats the entry
    // only when its type is unknown or it is a symbolic link.
    quint32 quickAttributes();
    bool isSymlink();

    // Fills every field of `entry` for the current entry: all attribute bits and the three
    // times. False when the entry vanished since it was listed.
    bool readDetails(DirEntry &entry);
    // The current entry's name, quick attributes and link mark, and nothing else: no call of its
    // own for most entries.
    DirEntry briefEntry();

private:
    void resolveType();

    DIR *m_dir = nullptr;
    const char *m_name = nullptr;
    qsizetype m_nameLength = 0;
    unsigned char m_type = 0;
    quint32 m_quick = 0;
    bool m_typeResolved = false;
    bool m_isLink = false;
    // Who we are, for the read-only bit: asked once per directory, not once per file (each is
    // a system call).
    uid_t m_uid;
    gid_t m_gid;
};

// Opens the directory `relative` (names joined by '/', none of them "." or "..") below the open
// directory `dirFd`, following no symbolic link on the way nor at the end: a folder swapped for a
// link while a walk runs leads nowhere else. One call however deep, where the kernel can; a path
// longer than one call takes is opened in pieces, holding two descriptors at most meanwhile.
// None (errno set) when it cannot be opened; a link on the way gives ELOOP.
UniqueFd openDirectoryBelow(int dirFd, QByteArrayView relative);

} // namespace platform
