// The trash: the home trash made when missing, the exact names back (by our own restore and by
// the desktop's tools), and the trash of another file system, never one that another user holds.
#include "platform/fs/found_file.h"
#include "platform/fs/trash.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

using platform::TrashEntry;

namespace {

class TrashTest : public ::testing::Test {
protected:
    TrashTest() : m_previousDataHome(qgetenv("XDG_DATA_HOME"))
    {
        // A data folder that does not exist yet, as in a home without ~/.local/share.
        qputenv("XDG_DATA_HOME", dataHome());
    }
    ~TrashTest() override { qputenv("XDG_DATA_HOME", m_previousDataHome); }

    QByteArray root() const { return QFile::encodeName(m_dir.path()); }
    QByteArray dataHome() const { return root() + "/home/.local/share"; }
    QByteArray homeTrash() const { return dataHome() + "/Trash"; }

    // A file at `relative` holding its own name, in folders made as needed.
    QByteArray createFile(const QByteArray &relative) const
    {
        const QByteArray path = root() + '/' + relative;
        const QByteArray folder = path.left(path.lastIndexOf('/'));
        EXPECT_TRUE(QDir().mkpath(QFile::decodeName(folder)));
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << path.constData();
        EXPECT_EQ(::write(fd, relative.constData(), size_t(relative.size())), relative.size());
        ::close(fd);
        return path;
    }

    // By the bytes of the path: the toolkit's file names are text.
    static QByteArray contentOf(const QByteArray &path)
    {
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            return "(missing)";
        QByteArray bytes(4096, '\0');
        const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
        ::close(fd);
        return bytes.left(n < 0 ? 0 : n);
    }
    static bool exists(const QByteArray &path)
    {
        struct stat st {};
        return ::lstat(path.constData(), &st) == 0;
    }
    static mode_t modeOf(const QByteArray &path)
    {
        struct stat st {};
        return ::lstat(path.constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // The Path= value of an information file, decoded.
    static QByteArray infoPath(const QByteArray &info)
    {
        const QList<QByteArray> lines = contentOf(info).split('\n');
        EXPECT_EQ(lines.size(), 4) << "three lines and the last newline";
        EXPECT_EQ(lines.value(0), "[Trash Info]");
        EXPECT_TRUE(lines.value(2).startsWith("DeletionDate=")) << lines.value(2).constData();
        return QByteArray::fromPercentEncoding(lines.value(1).mid(int(qstrlen("Path="))));
    }

    QTemporaryDir m_dir;
    QByteArray m_previousDataHome;
};

const QByteArray hardNames[] = {
    "x%41y",       // restored as "xAy" where Path= is not encoded
    "two\nlines",  // splits an entry that is not encoded
    "caf\xe9",     // not UTF-8
    "a b#?&=+;.txt",
    "x",
};

} // namespace

TEST_F(TrashTest, TheHomeTrashIsMadeAndItsEntriesNameTheExactPath)
{
    QList<std::pair<QByteArray, TrashEntry>> trashed;
    for (const QByteArray &name : hardNames) {
        const QByteArray path = createFile("files/" + name);
        TrashEntry entry;
        const platform::FileResult result = platform::moveToTrash(path, &entry);
        ASSERT_TRUE(result) << name.constData() << ": " << result.reason().toStdString();
        EXPECT_FALSE(exists(path)) << name.constData();
        EXPECT_EQ(entry.trashFolder, homeTrash());
        EXPECT_EQ(entry.originalPath, path);
        EXPECT_EQ(contentOf(entry.filePath()), "files/" + name);
        EXPECT_EQ(infoPath(entry.infoPath()), path) << name.constData();
        trashed.append({path, entry});
    }
    for (const QByteArray &folder : {homeTrash(), homeTrash() + "/files", homeTrash() + "/info"})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.constData();

    // A second file of the same name gets an entry of its own.
    const QByteArray again = createFile("other/x");
    TrashEntry second;
    ASSERT_TRUE(platform::moveToTrash(again, &second));
    EXPECT_NE(second.name, trashed.last().second.name);
    EXPECT_EQ(infoPath(second.infoPath()), again);
    EXPECT_EQ(contentOf(trashed.last().second.filePath()), "files/x") << "the first one stays";

    for (const auto &[path, entry] : trashed) {
        ASSERT_TRUE(platform::restoreFromTrash(entry)) << path.constData();
        EXPECT_EQ(contentOf(path), path.mid(root().size() + 1));
        EXPECT_FALSE(exists(entry.infoPath()));
    }
    // A restore never replaces what took the file's place.
    createFile("other/x");
    EXPECT_EQ(platform::restoreFromTrash(second).error(), EEXIST);
    EXPECT_TRUE(exists(second.filePath()));
    ::unlink((root() + "/files/caf\xe9").constData()); // the temporary folder's removal cannot spell it
}

TEST_F(TrashTest, FoldersFailAndLinksGoThemselves)
{
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(root() + "/dir")));
    EXPECT_EQ(platform::moveToTrash(root() + "/dir").error(), EISDIR);
    const QByteArray target = createFile("target");
    ASSERT_EQ(::symlink(target.constData(), (root() + "/link").constData()), 0);
    TrashEntry entry;
    ASSERT_TRUE(platform::moveToTrash(root() + "/link", &entry));
    EXPECT_EQ(contentOf(target), "target");
    struct stat st {};
    ASSERT_EQ(::lstat(entry.filePath().constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(platform::moveToTrash(root() + "/missing").error(), ENOENT);
}

// An entry that is another file by the time the trash is ready stays where it is.
TEST_F(TrashTest, AFoundFileReplacedMeanwhileStaysWhereItIs)
{
    const QByteArray other = createFile("moved/b");
    const QByteArray replaced = createFile("moved/c");
    const platform::FoundFile stale(replaced, *platform::entryIdentity(AT_FDCWD, replaced.constData()));
    ASSERT_EQ(::rename(other.constData(), replaced.constData()), 0);
    EXPECT_EQ(platform::moveToTrash(stale).error(), ESTALE);
    EXPECT_EQ(contentOf(replaced), "moved/b");
}

TEST_F(TrashTest, AFoundFileGoesFromItsFolderAsFoundAndOnlyWhileItIsTheFileFound)
{
    // Found below the listed folder "listed", a link to "real", whose own folder is then
    // swapped for a link to a folder with a file of the same name.
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "as found");
        QDir(QFile::decodeName(root() + "/real")).removeRecursively();
        ::unlink((root() + "/listed").constData());
        const QByteArray found = createFile("real/sub/f");
        const QByteArray mine = createFile("mine/f");
        ASSERT_EQ(::symlink("real", (root() + "/listed").constData()), 0);
        platform::FileIdentity identity = *platform::entryIdentity(AT_FDCWD, found.constData());
        identity.rootLength = quint32((root() + "/listed/").size());
        if (swapped) {
            ASSERT_EQ(::rename((root() + "/real/sub").constData(), (root() + "/real/old").constData()), 0);
            ASSERT_EQ(::symlink("../mine", (root() + "/real/sub").constData()), 0);
        }

        TrashEntry entry;
        const platform::FileResult result = platform::moveToTrash(platform::FoundFile(root() + "/listed/sub/f", identity), &entry);
        EXPECT_EQ(contentOf(mine), "mine/f");
        if (swapped) {
            EXPECT_EQ(result.reason().toStdString(), platform::noLongerFoundReason().toStdString());
            EXPECT_EQ(contentOf(root() + "/real/old/f"), "real/sub/f");
            continue;
        }
        ASSERT_TRUE(result) << result.reason().toStdString();
        EXPECT_FALSE(exists(found));
        EXPECT_EQ(contentOf(entry.filePath()), "real/sub/f");
        EXPECT_EQ(infoPath(entry.infoPath()), found) << "the real path, where the file can come back";
    }
}

TEST_F(TrashTest, TheDesktopsToolsListAndRestoreTheExactNames)
{
    if (QStandardPaths::findExecutable("trash-restore").isEmpty())
        GTEST_SKIP() << "trash-cli is not installed";
    // trash-cli reads names as UTF-8 text, so it is given the names that are text.
    for (const QByteArray name : {"x%41y", "two\nlines", "a b#?&=+;.txt"}) {
        SCOPED_TRACE(name.constData());
        const QByteArray folder = root() + "/cli/" + QByteArray::number(qHash(name));
        const QByteArray path = createFile(folder.mid(root().size() + 1) + '/' + name);
        ASSERT_TRUE(platform::moveToTrash(path));

        QProcess list;
        list.start(QStringLiteral("trash-list"), {});
        ASSERT_TRUE(list.waitForFinished(60000));
        EXPECT_TRUE(list.readAllStandardOutput().contains(path)) << "listed by its exact path";

        // trash-restore offers the files trashed from its current folder and reads the choice.
        QProcess restore;
        restore.setWorkingDirectory(QFile::decodeName(folder));
        restore.start(QStringLiteral("trash-restore"), {});
        restore.write("0\n");
        restore.closeWriteChannel();
        ASSERT_TRUE(restore.waitForFinished(60000));
        EXPECT_EQ(contentOf(path), path.mid(root().size() + 1)) << restore.readAll().constData();
        EXPECT_EQ(QDir(QFile::decodeName(folder)).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

// A file system of its own, seen by this process alone: a tmpfs in a private mount namespace.
class OtherFileSystemTest : public TrashTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs the superuser to mount a file system";
        m_top = root() + "/disk";
        ASSERT_EQ(::mkdir(m_top.constData(), 0755), 0);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", m_top.constData(), "tmpfs", 0, "mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
        m_mounted = true;
    }
    void TearDown() override
    {
        if (m_mounted)
            ::umount2(m_top.constData(), MNT_DETACH);
    }

    QByteArray m_top;
    bool m_mounted = false;
};

TEST_F(OtherFileSystemTest, TheTrashAtTheTopIsUsedOnlyWhenNobodyElseHoldsIt)
{
    const QByteArray own = m_top + "/.Trash-0", shared = m_top + "/.Trash";
    struct Case {
        const char *name;
        std::function<void()> prepare;
        QByteArray trash; // where the file goes; empty when it stays
    } cases[] = {
        {"a new .Trash-$uid", [] {}, own},
        {"the user's own under a sticky .Trash", [&] { ::mkdir(shared.constData(), 0777); ::chmod(shared.constData(), 01777); },
         shared + "/0"},
        {"a .Trash without the sticky bit is passed over", [&] { ::mkdir(shared.constData(), 0777); }, own},
        {"a .Trash that is a link is passed over",
         [&] {
             ::mkdir((m_top + "/elsewhere").constData(), 01777);
             ::chmod((m_top + "/elsewhere").constData(), 01777);
             ::symlink("elsewhere", shared.constData());
         },
         own},
        {".Trash-$uid that is a link",
         [&] { ::mkdir((m_top + "/taken").constData(), 0700); ::symlink("taken", own.constData()); }, {}},
        {".Trash-$uid of another user", [&] { ::mkdir(own.constData(), 0700); ::chown(own.constData(), 65534, 65534); }, {}},
        {".Trash-$uid open to others", [&] { ::mkdir(own.constData(), 0700); ::chmod(own.constData(), 0755); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QFile::decodeName(m_top)).removeRecursively();
        ::mkdir(m_top.constData(), 0755); // the removal keeps the mount point, or makes it again
        c.prepare();
        const QByteArray path = m_top + "/sub/x%41y";
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(m_top + "/sub")));
        QFile(QFile::decodeName(path)).open(QIODevice::WriteOnly);

        TrashEntry entry;
        const platform::FileResult result = platform::moveToTrash(path, &entry);
        if (c.trash.isEmpty()) {
            EXPECT_EQ(result.error(), EPERM);
            EXPECT_TRUE(result.reason().contains(".Trash-0")) << result.reason().toStdString();
            EXPECT_TRUE(exists(path)) << "the file stays";
            EXPECT_TRUE(QDir(QFile::decodeName(m_top + "/taken")).isEmpty());
            continue;
        }
        ASSERT_TRUE(result) << result.reason().toStdString();
        EXPECT_EQ(entry.trashFolder, c.trash);
        EXPECT_EQ(modeOf(c.trash), 0700u);
        EXPECT_TRUE(exists(entry.filePath()));
        EXPECT_FALSE(exists(homeTrash())) << "nothing in the home trash";
        // Named relative to the top of its file system, so the disk may be mounted elsewhere.
        EXPECT_EQ(infoPath(entry.infoPath()), "sub/x%41y");
        ASSERT_TRUE(platform::restoreFromTrash(entry));
        EXPECT_TRUE(exists(path));
    }
}
