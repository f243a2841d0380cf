#pragma once

// What the file-operation tests share: snapshots of a folder tree by exact path bytes, file
// helpers, and a fixture with a temporary folder (and one on another file system where the
// machine has one).

#include "platform/fs/dir_listing.h"
#include "platform/fs/file_operations.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <memory>

namespace fileops_test {

// What a test can observe of one entry; folders are kept by kind only, as their times change
// whenever an entry is added or removed.
struct Entry {
    mode_t mode = 0;
    QByteArray content; // file data or link text
    qint64 mtimeNs = 0;
    ino_t inode = 0;

    bool operator==(const Entry &o) const
    {
        return mode == o.mode && content == o.content && mtimeNs == o.mtimeNs;
    }
};

using Snapshot = std::map<QByteArray, Entry>;

// File helpers by exact path bytes: Qt's file names are text and lose bytes that are not UTF-8.
inline QByteArray readAll(const QByteArray &path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle))
        return {};
    return file.readAll();
}

inline void writeFile(const QByteArray &path, const QByteArray &data, qint64 mtimeSeconds = 1'600'000'000)
{
    QFile file;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_TRUE(fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFile::AutoCloseHandle))
        << path.constData();
    ASSERT_EQ(file.write(data), data.size());
    file.close();
    const struct timespec times[2] = {{mtimeSeconds - 100, 0}, {mtimeSeconds, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
}

inline void snapshotInto(Snapshot &snapshot, const QByteArray &root, const QByteArray &relative)
{
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + relative;
    platform::DirReader reader(folder);
    while (reader.next()) {
        const QByteArray name = relative.isEmpty() ? reader.nameBytes()
                                                   : relative + '/' + reader.nameBytes();
        const QByteArray path = root + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) != 0)
            continue;
        Entry entry{st.st_mode, {}, 0, st.st_ino};
        if (S_ISDIR(st.st_mode)) {
            snapshotInto(snapshot, root, name);
        } else {
            entry.mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
            if (S_ISREG(st.st_mode)) {
                entry.content = readAll(path);
            } else if (S_ISLNK(st.st_mode)) {
                char text[4096];
                const ssize_t length = ::readlink(path.constData(), text, sizeof text);
                entry.content = QByteArray(text, qMax<ssize_t>(length, 0));
            }
        }
        snapshot[path] = entry;
    }
}

// Every entry below the given roots, by full path.
inline Snapshot snapshot(std::initializer_list<QByteArray> roots)
{
    Snapshot result;
    for (const QByteArray &root : roots) {
        if (!root.isEmpty())
            snapshotInto(result, root, {});
    }
    return result;
}

// Lowers the file-size limit for the current process, so that a write past it fails with EFBIG
// instead of raising SIGXFSZ: a disk that fills in the middle of a copy.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    struct rlimit m_previous;
    void (*m_previousHandler)(int);
};

// Removes a tree by exact path bytes, which Qt's own removal cannot do for names that are not UTF-8.
inline void removeTree(const QByteArray &root)
{
    ::nftw(root.constData(), [](const char *path, const struct stat *, int, struct FTW *) {
        return ::remove(path);
    }, 16, FTW_DEPTH | FTW_PHYS);
}

inline dev_t deviceOf(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 ? st.st_dev : 0;
}

class FileOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_root = QFile::encodeName(m_temp.path());
        for (const char *folder : {"a", "b"})
            ASSERT_EQ(::mkdir(path(folder).constData(), 0755), 0);
    }

    void TearDown() override
    {
        removeTree(m_root);
        if (m_other)
            removeTree(QFile::encodeName(m_other->path()));
    }

    QByteArray path(const QByteArray &relative) const { return m_root + '/' + relative; }

    // A folder on another file system than the main one, or empty when the machine has none.
    QByteArray otherFileSystem()
    {
        for (const char *candidate : {"/dev/shm", "/run/shm", "/tmp", "/var/tmp"}) {
            if (deviceOf(candidate) == 0 || deviceOf(candidate) == deviceOf(m_root))
                continue;
            m_other = std::make_unique<QTemporaryDir>(QString(candidate) + "/fileops-XXXXXX");
            if (m_other->isValid())
                return QFile::encodeName(m_other->path());
        }
        return {};
    }

    QTemporaryDir m_temp;
    std::unique_ptr<QTemporaryDir> m_other;
    QByteArray m_root;
};


// The kinds of file system the guarantees must hold on: some FUSE and network file systems
// refuse unnamed files, the no-replace rename, hard links, or all of them.
struct FileSystemKind {
    const char *name;
    platform::FileSystemRefusals refusals;

    // The options that make the file calls behave as on this file system.
    platform::FileSystemOptions options() const { return {.refusals = refusals}; }
};

inline const FileSystemKind FileSystemKinds[] = {
    {"a file system with every call", {}},
    {"no unnamed files", {.unnamedFiles = true}},
    {"no no-replace rename", {.noReplaceRename = true}},
    {"neither unnamed files, nor the no-replace rename, nor links", {true, true, true}},
    {"a kernel that names no file by its descriptor alone", {.descriptorLinks = true}},
};

inline const QByteArray Data = "the source's own bytes\n";

} // namespace fileops_test
