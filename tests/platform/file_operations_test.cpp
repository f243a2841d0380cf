#include "platform/file_operations.h"

#include "platform/dir_listing.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <functional>
#include <map>
#include <memory>

using platform::copyFile;
using platform::deleteFile;
using platform::moveFile;

namespace {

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
QByteArray readAll(const QByteArray &path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle))
        return {};
    return file.readAll();
}

void writeFile(const QByteArray &path, const QByteArray &data, qint64 mtimeSeconds = 1'600'000'000)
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

void snapshotInto(Snapshot &snapshot, const QByteArray &root, const QByteArray &relative)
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
Snapshot snapshot(std::initializer_list<QByteArray> roots)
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
void removeTree(const QByteArray &root)
{
    ::nftw(root.constData(), [](const char *path, const struct stat *, int, struct FTW *) {
        return ::remove(path);
    }, 16, FTW_DEPTH | FTW_PHYS);
}

dev_t deviceOf(const QByteArray &path)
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

const QByteArray Data = "the source's own bytes\n";

TEST_F(FileOperations, MoveNeverReplacesAndFailsWithoutATrace)
{
    struct Case {
        const char *name;
        bool acrossFileSystems;
        // Creates the case's files below `here` (with folders a and b) and `there` (on another
        // file system) and gives the source and the target.
        std::function<std::pair<QByteArray, QByteArray>(const QByteArray &here, const QByteArray &there)> setUp;
        int error; // 0 for success
        rlim_t sizeLimit = RLIM_INFINITY;
    };
    const QByteArray odd = "f \xff\n-x";
    const Case cases[] = {
        {"same folder", false, [&](auto &here, auto &) {
             writeFile(here + "/a/" + odd, Data);
             return std::pair{here + "/a/" + odd, here + "/a/g"};
         }, 0},
        {"other folder", false, [](auto &here, auto &) {
             writeFile(here + "/a/f", Data);
             return std::pair{here + "/a/f", here + "/b/f"};
         }, 0},
        {"existing target file", false, [](auto &here, auto &) {
             writeFile(here + "/a/f", Data);
             writeFile(here + "/b/f", "old target");
             return std::pair{here + "/a/f", here + "/b/f"};
         }, EEXIST},
        {"existing target folder", false, [](auto &here, auto &) {
             writeFile(here + "/a/f", Data);
             ::mkdir((here + "/b/f").constData(), 0755);
             return std::pair{here + "/a/f", here + "/b/f"};
         }, EEXIST},
        {"missing target folder", false, [](auto &here, auto &) {
             writeFile(here + "/a/f", Data);
             return std::pair{here + "/a/f", here + "/none/f"};
         }, ENOENT},
        {"onto itself", false, [](auto &here, auto &) {
             writeFile(here + "/a/f", Data);
             return std::pair{here + "/a/f", here + "/a/./f"};
         }, EEXIST},
        {"onto a hard link of itself", false, [](auto &here, auto &) {
             writeFile(here + "/a/f", Data);
             ::link((here + "/a/f").constData(), (here + "/b/f").constData());
             return std::pair{here + "/a/f", here + "/b/f"};
         }, EEXIST},
        {"missing source", false, [](auto &here, auto &) {
             return std::pair{here + "/a/gone", here + "/b/gone"};
         }, ENOENT},
        {"across file systems", true, [&](auto &here, auto &there) {
             writeFile(here + "/a/" + odd, Data);
             ::chmod((here + "/a/" + odd).constData(), 0640);
             return std::pair{here + "/a/" + odd, there + "/" + odd};
         }, 0},
        {"a link across file systems", true, [](auto &here, auto &there) {
             writeFile(here + "/a/f", Data);
             ::symlink("f", (here + "/a/link").constData());
             return std::pair{here + "/a/link", there + "/link"};
         }, 0},
        {"across file systems onto an existing file", true, [](auto &here, auto &there) {
             writeFile(here + "/a/f", Data);
             writeFile(there + "/f", "old target");
             return std::pair{here + "/a/f", there + "/f"};
         }, EEXIST},
        {"across file systems into a missing folder", true, [](auto &here, auto &there) {
             writeFile(here + "/a/f", Data);
             return std::pair{here + "/a/f", there + "/none/f"};
         }, ENOENT},
        {"across file systems, the copy failing midway", true, [](auto &here, auto &there) {
             writeFile(here + "/a/f", QByteArray(1 << 20, 'x'));
             return std::pair{here + "/a/f", there + "/f"};
         }, EFBIG, 64 * 1024},
    };

    const QByteArray other = otherFileSystem();
    if (other.isEmpty())
        std::cout << "[ SKIPPED  ] the moves across file systems: this machine offers one file system\n";
    int number = 0;
    for (const Case &c : cases) {
        if (c.acrossFileSystems && other.isEmpty())
            continue;
        SCOPED_TRACE(c.name);
        const QByteArray here = path("case" + QByteArray::number(++number));
        const QByteArray there = other.isEmpty() ? QByteArray() : other + "/case" + QByteArray::number(number);
        for (const QByteArray &folder : {here, here + "/a", here + "/b", there})
            ASSERT_TRUE(folder.isEmpty() || ::mkdir(folder.constData(), 0755) == 0);
        const auto [source, target] = c.setUp(here, there);
        const Snapshot before = snapshot({here, there});

        platform::FileResult result = platform::FileResult::success();
        {
            ScopedFileSizeLimit limit(c.sizeLimit);
            result = moveFile(source, target);
        }

        Snapshot expected = before;
        if (c.error == 0) {
            expected[target] = before.at(source);
            expected.erase(source);
            EXPECT_TRUE(result.ok()) << qPrintable(result.reason());
        } else {
            EXPECT_EQ(result.error(), c.error) << qPrintable(result.reason());
            EXPECT_FALSE(result.reason().isEmpty());
        }
        EXPECT_TRUE(snapshot({here, there}) == expected);
    }
}

TEST_F(FileOperations, CopyOntoTheSameFileIsRefusedAndLeavesItAlone)
{
    writeFile(path("a/f"), Data);
    ASSERT_EQ(::link(path("a/f").constData(), path("a/hard").constData()), 0);
    ASSERT_EQ(::symlink("a", path("folder-link").constData()), 0);
    ASSERT_EQ(::symlink("f", path("a/file-link").constData()), 0);
    const Snapshot before = snapshot({m_root});

    const QByteArray targets[] = {path("a/f"), m_root + "/a/./f", m_root + "//a//f",
                                  path("a/hard"), path("folder-link/f"), path("a/file-link")};
    for (const QByteArray &target : targets) {
        const platform::FileResult result = copyFile(path("a/f"), target);
        EXPECT_FALSE(result.ok()) << target.constData();
        EXPECT_EQ(result.error(), EINVAL) << target.constData();
        const Snapshot after = snapshot({m_root});
        EXPECT_TRUE(after == before) << target.constData();
        EXPECT_EQ(after.at(path("a/f")).inode, before.at(path("a/f")).inode) << target.constData();
    }
}

TEST_F(FileOperations, CopyReplacesTheTargetKeepingModeAndTimes)
{
    writeFile(path("a/f"), Data);
    ::chmod(path("a/f").constData(), 0604);
    writeFile(path("b/f"), "an older and longer target file");
    writeFile(path("b/pointee"), "what the link names");
    ASSERT_EQ(::symlink("pointee", path("b/link").constData()), 0);
    const Snapshot before = snapshot({m_root});

    for (const QByteArray &target : {path("b/new"), path("b/f"), path("b/link")}) {
        const platform::FileResult result = copyFile(path("a/f"), target);
        EXPECT_TRUE(result.ok()) << target.constData() << ": " << qPrintable(result.reason());
    }

    // A link at the target is replaced by the copy; the file it named stays as it was.
    Snapshot expected = before;
    for (const QByteArray &target : {path("b/new"), path("b/f"), path("b/link")})
        expected[target] = before.at(path("a/f"));
    EXPECT_TRUE(snapshot({m_root}) == expected);
}

TEST_F(FileOperations, FailedCopyLeavesTheOldTargetAndNoTemporaryFile)
{
    writeFile(path("a/big"), QByteArray(1 << 20, 'n'));
    writeFile(path("b/big"), "the old target");
    ::mkfifo(path("a/fifo").constData(), 0644);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = path("a/sock");
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::mkdir(path("b/folder").constData(), 0755);
    writeFile(path("b/fifo"), "the old target");

    struct Case {
        const char *name;
        QByteArray source, target;
        int error;
        rlim_t sizeLimit = RLIM_INFINITY;
    } cases[] = {
        {"the disk filling midway", path("a/big"), path("b/big"), EFBIG, 64 * 1024},
        {"the disk filling midway, no target before", path("a/big"), path("b/new"), EFBIG, 64 * 1024},
        {"a FIFO source, which must not block", path("a/fifo"), path("b/fifo"), EINVAL},
        {"a socket source", path("a/sock"), path("b/fifo"), EINVAL},
        {"a device source", "/dev/null", path("b/fifo"), EINVAL},
        {"a folder source", path("a"), path("b/fifo"), EISDIR},
        {"a missing source", path("a/none"), path("b/fifo"), ENOENT},
        {"a folder as the target", path("a/big"), path("b/folder"), EISDIR},
        {"a missing target folder", path("a/big"), path("none/big"), ENOENT},
        {"a NUL byte in the target", path("a/big"), QByteArray(path("b/fifo") + '\0' + "x"), EINVAL},
    };
    const Snapshot before = snapshot({m_root});
    for (const Case &c : cases) {
        platform::FileResult result = platform::FileResult::success();
        {
            ScopedFileSizeLimit limit(c.sizeLimit);
            result = copyFile(c.source, c.target);
        }
        EXPECT_EQ(result.error(), c.error) << c.name << ": " << qPrintable(result.reason());
        EXPECT_TRUE(snapshot({m_root}) == before) << c.name;
    }
    ::close(sock);
}

TEST_F(FileOperations, DeleteRemovesExactlyTheNamedEntry)
{
    const QByteArray odd = "-rf \xfe\n name";
    writeFile(path("a/f"), Data);
    writeFile(path("a/" + odd), Data);
    writeFile(path("a/pointee"), Data);
    ::symlink("pointee", path("a/link").constData());
    ::chmod(path("a/f").constData(), 0444);
    ::mkdir(path("a/folder").constData(), 0755);

    struct Case {
        QByteArray path;
        int error;
    } cases[] = {
        {path("a/f"), 0},
        {path("a/" + odd), 0},
        {path("a/link"), 0},
        {path("a/folder"), EISDIR},
        {path("a/none"), ENOENT},
        {QByteArray(path("a/pointee") + '\0' + "x"), EINVAL},
    };
    Snapshot expected = snapshot({m_root});
    for (const Case &c : cases) {
        const platform::FileResult result = deleteFile(c.path);
        EXPECT_EQ(result.error(), c.error) << c.path.constData() << ": " << qPrintable(result.reason());
        if (c.error == 0)
            expected.erase(c.path);
        EXPECT_TRUE(snapshot({m_root}) == expected) << c.path.constData();
    }
}

} // namespace
