// Delete, move and copy: what each leaves of the files, on success and on every failure.
#include "file_operations_fixture.h"

#include <QScopeGuard>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <functional>
#include <iostream>

using platform::copyFile;
using platform::deleteFile;
using platform::moveFile;

namespace {

using namespace fileops_test;

// Runs each case on each kind of file system in fresh folders, and compares the whole tree
// afterwards with the one before. A success may change only the moved entry's path; a failure may
// change nothing, so a leftover temporary file fails the test as surely as a lost source.
TEST_F(FileOperations, MoveNeverReplacesAndFailsWithoutATrace)
{
    struct Case {
        const char *name;
        bool acrossFileSystems;
        // Creates the case's files below `here` (with folders a and b) and `there` (on another
        // file system) and gives the source and the target.
        std::function<std::pair<QByteArray, QByteArray>(const QByteArray &here, const QByteArray &there)> setUp;
        int error; // 0 for success
        // Bytes a file may grow to during the move; a case that gives none is not cut short.
        rlim_t sizeLimit = RLIM_INFINITY;
    };
    // A byte that is not UTF-8, a newline and a dash: the name survives only if it is handled as
    // bytes throughout. The lambdas below hold it by reference, so it has to be declared before
    // them and outlive them.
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
             // A move reports EEXIST for a folder in the way just as for a file, whereas a copy
             // onto a folder gives EISDIR.
             return std::pair{here + "/a/f", here + "/b/f"};
         }, EEXIST},
        {"missing target folder", false, [](auto &here, auto &) {
             writeFile(here + "/a/f", Data);
             return std::pair{here + "/a/f", here + "/none/f"};
         }, ENOENT},
        {"onto itself", false, [](auto &here, auto &) {
             writeFile(here + "/a/f", Data);
             // Another spelling of the source's own path. The target exists, so the move is
             // refused and the file keeps its name.
             return std::pair{here + "/a/f", here + "/a/./f"};
         }, EEXIST},
        {"onto a hard link of itself", false, [](auto &here, auto &) {
             writeFile(here + "/a/f", Data);
             ::link((here + "/a/f").constData(), (here + "/b/f").constData());
             // Plain rename() does nothing and reports success when both names are links to one
             // file, which would claim a move while the source stayed. The expected EEXIST rules
             // that out.
             return std::pair{here + "/a/f", here + "/b/f"};
         }, EEXIST},
        {"missing source", false, [](auto &here, auto &) {
             return std::pair{here + "/a/gone", here + "/b/gone"};
         }, ENOENT},
        {"across file systems", true, [&](auto &here, auto &there) {
             // The mode is then set to 0640, which differs from the 0644 that writeFile asks for,
             // so a move that created the target with default permissions would show.
             writeFile(here + "/a/" + odd, Data);
             ::chmod((here + "/a/" + odd).constData(), 0640);
             return std::pair{here + "/a/" + odd, there + "/" + odd};
         }, 0},
        {"a link across file systems", true, [](auto &here, auto &there) {
             writeFile(here + "/a/f", Data);
             ::symlink("f", (here + "/a/link").constData());
             // The link itself moves, not the file it names: the snapshot expects the same link
             // text and time at the target, and a/f still in its place.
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
             // 1 MiB against a limit of 64 KiB: the write fails after a sixteenth of the data,
             // when a partial copy already exists and has to be removed again.
             writeFile(here + "/a/f", QByteArray(1 << 20, 'x'));
             return std::pair{here + "/a/f", there + "/f"};
         }, EFBIG, 64 * 1024},
    };

    // Asked for once and kept for all cases, because another call would replace the fixture's
    // m_other and with it the folder already in use.
    const QByteArray other = otherFileSystem();
    if (other.isEmpty())
        std::cout << "[ SKIPPED  ] the moves across file systems: this machine offers one file system\n";
    int number = 0;
    for (const FileSystemKind &kind : FileSystemKinds) {
        for (const Case &c : cases) {
            if (c.acrossFileSystems && other.isEmpty())
                continue;
            SCOPED_TRACE(kind.name);
            SCOPED_TRACE(c.name);
            // The number grows with every case run, over all kinds, so no case meets files that an
            // earlier one left behind.
            const QByteArray here = path("case" + QByteArray::number(++number));
            const QByteArray there = other.isEmpty() ? QByteArray() : other + "/case" + QByteArray::number(number);
            // The order matters, as a and b are made inside the first folder. Without a second
            // file system the last path is empty and is passed over.
            for (const QByteArray &folder : {here, here + "/a", here + "/b", there})
                ASSERT_TRUE(folder.isEmpty() || ::mkdir(folder.constData(), 0755) == 0);
            const auto [source, target] = c.setUp(here, there);
            const Snapshot before = snapshot({here, there});

            // Declared outside the block so that it outlives the limit, which must be lifted again
            // before the checks and the next case write anything.
            platform::FileResult result = platform::FileResult::success();
            {
                ScopedFileSizeLimit limit(c.sizeLimit);
                result = moveFile(source, target, {}, kind.options());
            }

            Snapshot expected = before;
            if (c.error == 0) {
                // The entry is expected under its new path with the same mode, content and
                // modification time. The comparison leaves out the inode, which a move to another
                // file system cannot keep.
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
}

TEST_F(FileOperations, CopyOntoTheSameFileIsRefusedAndLeavesItAlone)
{
    writeFile(path("a/f"), Data);
    ASSERT_EQ(::link(path("a/f").constData(), path("a/hard").constData()), 0);
    ASSERT_EQ(::symlink("a", path("folder-link").constData()), 0);
    ASSERT_EQ(::symlink("f", path("a/file-link").constData()), 0);
    const Snapshot before = snapshot({m_root});

    // Six ways to reach the same file: its own path, two other spellings, a hard link, a path
    // through a linked folder, and a link to the file. Comparing path texts would catch only the
    // first.
    const QByteArray targets[] = {path("a/f"), m_root + "/a/./f", m_root + "//a//f",
                                  path("a/hard"), path("folder-link/f"), path("a/file-link")};
    for (const QByteArray &target : targets) {
        const platform::FileResult result = copyFile(path("a/f"), target);
        EXPECT_FALSE(result.ok()) << target.constData();
        EXPECT_EQ(result.error(), EINVAL) << target.constData();
        const Snapshot after = snapshot({m_root});
        EXPECT_TRUE(after == before) << target.constData();
        // Snapshots compare equal even if the file was replaced by an identical copy; only the
        // inode tells that it was never touched.
        EXPECT_EQ(after.at(path("a/f")).inode, before.at(path("a/f")).inode) << target.constData();
    }
}

TEST_F(FileOperations, CopyReplacesTheTargetKeepingTimesWithTheModeCpGivesANewFile)
{
    // Modes the usual umask keeps, and modes it cuts (other users' write bit); the set-id bits
    // never reach a copy, which is the copier's.
    const mode_t umask = ::umask(022);
    // The umask belongs to the whole process, so it is put back even when an assertion leaves the
    // test early.
    const auto restore = qScopeGuard([umask] { ::umask(umask); });
    writeFile(path("a/f"), Data);
    for (const FileSystemKind &kind : FileSystemKinds) {
        for (const mode_t mode : {0604, 0666, 04750, 0400}) {
            SCOPED_TRACE(kind.name);
            SCOPED_TRACE(mode);
            ASSERT_EQ(::chmod(path("a/f").constData(), mode), 0);
            // The last round's copies have to go first: one of mode 0400 could not be opened for
            // writing by an ordinary user, and symlink() fails on a name that exists.
            for (const char *name : {"b/new", "b/link", "b/f"})
                ::unlink(path(name).constData());
            // At 31 bytes against the source's 23, a copy written over it without truncation would
            // leave a tail.
            writeFile(path("b/f"), "an older and longer target file");
            writeFile(path("b/pointee"), "what the link names");
            ASSERT_EQ(::symlink("pointee", path("b/link").constData()), 0);
            const Snapshot before = snapshot({m_root});

            for (const QByteArray &target : {path("b/new"), path("b/f"), path("b/link")}) {
                const platform::FileResult result = copyFile(path("a/f"), target, {}, kind.options());
                EXPECT_TRUE(result.ok()) << target.constData() << ": " << qPrintable(result.reason());
            }

            // A link at the target is replaced by the copy; the file it named stays as it was.
            Snapshot expected = before;
            for (const QByteArray &target : {path("b/new"), path("b/f"), path("b/link")}) {
                expected[target] = before.at(path("a/f"));
                // The file type is part of the recorded mode, so S_IFREG also demands that the
                // link became a regular file. With umask 022, 0666 gives 0644 and 04750 gives
                // 0750, while 0604 and 0400 stay as they are.
                expected[target].mode = S_IFREG | (mode & 0777 & ~0022);
            }
            EXPECT_TRUE(snapshot({m_root}) == expected);
        }
    }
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
    // The socket's path must fit the fixed array in the address with a byte left for the ending
    // zero, so a very long temporary folder stops the test here rather than overrunning it.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    // Binding is what creates the socket file that a case below uses as its source.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::mkdir(path("b/folder").constData(), 0755);
    writeFile(path("b/fifo"), "the old target");

    struct Case {
        const char *name;
        // The target b/fifo is a regular file despite its name. In the last case the C string ends
        // at the NUL and would name that file, so the whole byte array has to be checked before
        // any system call, or the wrong file would be replaced.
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
    // One snapshot serves all rounds, since no case may change anything. A case that does leave a
    // trace therefore makes the later ones fail too; look at the first failure.
    const Snapshot before = snapshot({m_root});
    for (const FileSystemKind &kind : FileSystemKinds) {
        for (const Case &c : cases) {
            SCOPED_TRACE(kind.name);
            platform::FileResult result = platform::FileResult::success();
            {
                ScopedFileSizeLimit limit(c.sizeLimit);
                result = copyFile(c.source, c.target, {}, kind.options());
            }
            EXPECT_EQ(result.error(), c.error) << c.name << ": " << qPrintable(result.reason());
            EXPECT_TRUE(snapshot({m_root}) == before) << c.name;
        }
    }
    ::close(sock);
}

TEST_F(FileOperations, DeleteRemovesExactlyTheNamedEntry)
{
    // The leading dash, the byte that is not UTF-8 and the newline must reach the system
    // unchanged.
    const QByteArray odd = "-rf \xfe\n name";
    writeFile(path("a/f"), Data);
    writeFile(path("a/" + odd), Data);
    writeFile(path("a/pointee"), Data);
    ::symlink("pointee", path("a/link").constData());
    ::chmod(path("a/f").constData(), 0444);
    ::mkdir(path("a/folder").constData(), 0755);

    // The file of mode 0444 can still be deleted, as that right comes from its folder. For the
    // link only the link goes, and a/pointee stays. The last path would name a/pointee if cut at
    // the NUL, so it must be refused.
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
    // Carried from case to case: what one case deleted stays out of the tree expected by the next.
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
