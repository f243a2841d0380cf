// Copy and move at the edges: targets the caller could not write, a copy killed or cancelled
// midway, big and sparse files, and the owner of a file moved to another file system.
#include "file_operations_fixture.h"
#include "support/other_user.h"

#include <QScopeGuard>

#include <sys/wait.h>

#include <grp.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>

using platform::copyFile;
using platform::moveFile;

namespace {

using namespace fileops_test;
using test_support::inChild;
using test_support::Nobody;

// A file of `size` bytes whose every 4 KiB block differs, so that a misplaced block shows.
QByteArray patterned(qsizetype size)
{
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; i += 8)
        std::memcpy(data.data() + i, &i, std::min<qsizetype>(8, size - i));
    return data;
}

// The names in `folder`, which a test expects to hold only the names it made.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    platform::DirReader reader(folder);
    while (reader.next())
        names.append(reader.nameBytes());
    std::sort(names.begin(), names.end());
    return names;
}

qint64 allocatedBytes(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

TEST_F(FileOperations, CopyReplacesOnlyATargetTheCallerCouldWrite)
{
    // As root the copy runs as another user, whom the permissions hold back as they would the
    // user; without root it runs as the user, and the cases with another user's file cannot be
    // set up.
    const bool root = ::geteuid() == 0;
    const uid_t caller = root ? Nobody : ::geteuid();
    const uid_t someoneElse = root ? 0 : caller;
    struct Case {
        const char *name;
        mode_t mode;
        bool callersOwn;
        int error;
    } cases[] = {
        {"the caller's own writable file", 0644, true, 0},
        {"the caller's own read-only file", 0444, true, EACCES},
        {"another user's file", 0644, false, EACCES},
        {"another user's file that anyone may write", 0666, false, 0},
    };
    ASSERT_EQ(::chmod(m_root.constData(), 0755), 0);
    ASSERT_EQ(::chown(path("b").constData(), caller, caller), 0);
    writeFile(path("a/f"), Data);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.callersOwn && !root) {
            std::cout << "[ SKIPPED  ] " << c.name << ": needs root to make another user's file\n";
            continue;
        }
        const QByteArray target = path("b/target");
        writeFile(target, "the old target");
        ASSERT_EQ(::chown(target.constData(), c.callersOwn ? caller : someoneElse, c.callersOwn ? caller : someoneElse), 0);
        ASSERT_EQ(::chmod(target.constData(), c.mode), 0);
        const Snapshot before = snapshot({m_root});

        const int error = inChild(root ? std::optional(caller) : std::nullopt,
                                  [&] { return copyFile(path("a/f"), target).error(); });

        EXPECT_EQ(error, c.error);
        Snapshot expected = before;
        if (c.error == 0)
            expected[target] = before.at(path("a/f"));
        EXPECT_TRUE(snapshot({m_root}) == expected);
        ::unlink(target.constData());
    }
}

TEST_F(FileOperations, ACopyKilledMidwayLeavesNoFileUnderARealName)
{
    // Where the file system has no unnamed files, the data go under a hidden name first.
    const QByteArray source = path("a/big");
    writeFile(source, patterned(3 * platform::CopySliceBytes));
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "onto an old target" : "to a new name");
        const QByteArray target = path("b/big");
        if (replacing)
            writeFile(target, "the old target");
        const Snapshot before = snapshot({path("b")});

        const int outcome = inChild(std::nullopt, [&] {
            platform::setFileSystemRefusalsForTesting({.unnamedFiles = true});
            return copyFile(source, target, [] { return ::raise(SIGKILL) != 0; }).error();
        });

        EXPECT_EQ(outcome, -1) << "the child was killed by the first slice's callback";
        const QList<QByteArray> names = namesIn(path("b"));
        ASSERT_EQ(names.size(), replacing ? 2 : 1) << "the target, if any, and the stage";
        EXPECT_TRUE(names.first().startsWith(".brindle-")) << names.first().constData();
        Snapshot after = snapshot({path("b")});
        after.erase(path("b/" + names.first()));
        EXPECT_TRUE(after == before) << "an old target is as it was, a new one absent";
        ::unlink(path("b/" + names.first()).constData());
        ::unlink(target.constData());
    }
}

TEST_F(FileOperations, BigCopiesCallBackBetweenSlicesAndACancelLeavesNoTrace)
{
    const QByteArray data = patterned(3 * platform::CopySliceBytes + 12345);
    writeFile(path("a/big"), data);
    struct Case {
        const char *name;
        bool replacing;
        std::optional<int> cancelAtCall; // none: the copy runs to its end
    } cases[] = {
        {"a whole copy to a new name", false, std::nullopt},
        {"a whole copy onto an old target", true, std::nullopt},
        {"cancelled, to a new name", false, 2},
        {"cancelled at once, onto an old target", true, 1},
        {"cancelled late, onto an old target", true, 3},
        // Given up after the last data: the copy takes no name.
        {"cancelled before it takes its name, to a new name", false, 4},
        {"cancelled before it takes its name, onto an old target", true, 4},
    };
    for (const FileSystemKind &kind : {FileSystemKinds[0], FileSystemKinds[1]}) {
        const ScopedRefusals refusals(kind.refusals);
        for (const Case &c : cases) {
            SCOPED_TRACE(kind.name);
            SCOPED_TRACE(c.name);
            ::unlink(path("b/big").constData());
            if (c.replacing)
                writeFile(path("b/big"), "the old target");
            const Snapshot before = snapshot({m_root});
            int calls = 0;
            const platform::FileResult result = copyFile(path("a/big"), path("b/big"), [&] {
                return ++calls != c.cancelAtCall;
            });
            if (c.cancelAtCall) {
                EXPECT_EQ(result.error(), ECANCELED);
                EXPECT_EQ(calls, *c.cancelAtCall);
                EXPECT_TRUE(snapshot({m_root}) == before);
            } else {
                EXPECT_TRUE(result.ok()) << qPrintable(result.reason());
                EXPECT_GE(calls, 4) << "a call after each whole slice (or sooner), one before the copy takes its name";
                EXPECT_TRUE(readAll(path("b/big")) == data);
                EXPECT_EQ(namesIn(path("b")), QList<QByteArray>{"big"});
            }
        }
    }
}

TEST_F(FileOperations, ACopyToASlowTargetIsAskedBetweenSlicesOftenWhateverItsSpeed)
{
    // 6 MiB at 3 MiB/s, less than one slice by size: asked at least every tenth of a second or
    // so (the slower the copy goes, the more often), so a stop takes effect that soon.
    writeFile(path("a/big"), patterned(6 << 20));
    const platform::FileSystemOptions slowTarget{.copyThroughput = 3 << 20};
    int calls = 0;
    EXPECT_TRUE(copyFile(path("a/big"), path("b/big"), [&] { return ++calls > 0; }, slowTarget).ok());
    EXPECT_GE(calls, 15) << "about one call every 50 ms over 2 s";

    calls = 0;
    EXPECT_EQ(copyFile(path("a/big"), path("b/other"), [&] { return ++calls < 3; }, slowTarget).error(), ECANCELED);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(QFile::exists(QFile::decodeName(path("b/other"))));
}

TEST_F(FileOperations, ACallGivenUpBeforeItsCopyTakesANameLeavesEverythingAsItWas)
{
    // A file smaller than a slice is asked about once, right before its copy would take its
    // name: a copy or a move whose caller stopped waiting meanwhile makes and replaces nothing.
    writeFile(path("a/f"), Data);
    const QByteArray other = otherFileSystem();
    for (const FileSystemKind &kind : FileSystemKinds) {
        const ScopedRefusals refusals(kind.refusals);
        SCOPED_TRACE(kind.name);
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(replacing ? "copy onto an old target" : "copy to a new name");
            ::unlink(path("b/f").constData());
            if (replacing)
                writeFile(path("b/f"), "the old target");
            const Snapshot before = snapshot({m_root});
            int calls = 0;
            EXPECT_EQ(copyFile(path("a/f"), path("b/f"), [&] { ++calls; return false; }).error(), ECANCELED);
            EXPECT_EQ(calls, 1);
            EXPECT_TRUE(snapshot({m_root}) == before);
        }
        if (!other.isEmpty()) {
            SCOPED_TRACE("move to another file system");
            const Snapshot before = snapshot({m_root, other});
            EXPECT_EQ(moveFile(path("a/f"), other + "/f", [] { return false; }).error(), ECANCELED);
            EXPECT_TRUE(snapshot({m_root, other}) == before);
        }
    }
}

TEST_F(FileOperations, HolesStayHoles)
{
    // 2 GiB of which only three pieces hold data: at the start, in the middle, and before a hole
    // that runs to the end.
    const qint64 size = qint64(2) << 30;
    const QByteArray piece = patterned(64 * 1024);
    const qint64 offsets[] = {0, size / 2 + 4096, size - (qint64(1) << 20)};
    const auto makeSparse = [&](const QByteArray &file) {
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        for (const qint64 offset : offsets)
            ASSERT_EQ(::pwrite(fd, piece.constData(), piece.size(), offset), piece.size());
        ::close(fd);
    };
    const auto expectSparseCopy = [&](const QByteArray &file, qint64 sourceAllocated) {
        struct stat st;
        ASSERT_EQ(::stat(file.constData(), &st), 0);
        EXPECT_EQ(st.st_size, size);
        EXPECT_LE(allocatedBytes(file), sourceAllocated + (qint64(1) << 20));
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::lseek(fd, piece.size(), SEEK_DATA), offsets[1] / 4096 * 4096) << "the first hole stays one";
        QByteArray back(piece.size(), '\0');
        for (const qint64 offset : offsets) {
            EXPECT_EQ(::pread(fd, back.data(), back.size(), offset), back.size());
            EXPECT_TRUE(back == piece) << "the piece at " << offset;
        }
        ::close(fd);
    };

    makeSparse(path("a/sparse"));
    const qint64 allocated = allocatedBytes(path("a/sparse"));
    ASSERT_LT(allocated, qint64(16) << 20) << "the folder's file system keeps holes";
    {
        SCOPED_TRACE("a copy");
        ASSERT_TRUE(copyFile(path("a/sparse"), path("b/sparse")).ok());
        expectSparseCopy(path("b/sparse"), allocated);
    }
    const QByteArray other = otherFileSystem();
    if (other.isEmpty()) {
        std::cout << "[ SKIPPED  ] the move across file systems: this machine offers one file system\n";
        return;
    }
    SCOPED_TRACE("a move across file systems");
    ASSERT_TRUE(moveFile(path("b/sparse"), other + "/sparse").ok());
    expectSparseCopy(other + "/sparse", allocated);
}

TEST_F(FileOperations, AMoveAcrossFileSystemsKeepsTheOwnerThenTheModeThenTheTimes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user";
    const QByteArray other = otherFileSystem();
    if (other.isEmpty())
        GTEST_SKIP() << "this machine offers one file system";
    writeFile(path("a/f"), Data);
    ASSERT_EQ(::chown(path("a/f").constData(), Nobody, Nobody), 0);
    // The set-user-id bit, which a change of owner clears, survives: the mode comes after.
    ASSERT_EQ(::chmod(path("a/f").constData(), 04750), 0);
    ASSERT_EQ(::symlink("f", path("a/link").constData()), 0);
    ASSERT_EQ(::lchown(path("a/link").constData(), Nobody, Nobody), 0);
    struct stat before;
    ASSERT_EQ(::stat(path("a/f").constData(), &before), 0);

    for (const char *name : {"f", "link"}) {
        SCOPED_TRACE(name);
        const QByteArray target = other + '/' + name;
        const platform::FileResult result = moveFile(path("a/") + name, target);
        ASSERT_TRUE(result.ok()) << qPrintable(result.reason());
        struct stat st;
        ASSERT_EQ(::lstat(target.constData(), &st), 0);
        EXPECT_EQ(st.st_uid, Nobody);
        EXPECT_EQ(st.st_gid, Nobody);
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(st.st_mode & 07777, 04750u);
            EXPECT_EQ(st.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(st.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
    }
}

} // namespace
