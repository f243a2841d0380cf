// Found files acted upon as found: folders opened without following links below the folder
// searched, the entry checked against what the search saw; the mode bits a copy and a move give;
// and folders that keep every entry made in them (append-only), where no temporary file may be
// left.
#include "file_operations_fixture.h"
#include "platform/fs/found_file.h"
#include "support/other_user.h"

#include <QScopeGuard>

#include <linux/fs.h>
#include <sys/ioctl.h>

#include <functional>

using platform::FileIdentity;
using platform::FoundFile;

namespace {

using namespace fileops_test;
using test_support::inChild;
using test_support::Nobody;

// An entry that can't be looked up gives a default FileIdentity instead of an error, so the
// callers make the file first and take its identity before they change anything.
FileIdentity identityOf(const QByteArray &path)
{
    return platform::entryIdentity(AT_FDCWD, path.constData()).value_or(FileIdentity{});
}

// Both ways of opening a folder without links: the kernel's, and one component at a time.
constexpr bool FolderOpenings[] = {false, true};

// Sets or clears a folder's append-only attribute (chattr +a); false where the file system or
// the caller's rights refuse it.
bool setAppendOnly(const QByteArray &folder, bool on)
{
    const platform::UniqueFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    if (!fd.isOpen() || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    // The flags read above are changed by this one bit and written back whole, because
    // FS_IOC_SETFLAGS replaces the full set; starting from zero would drop the folder's other
    // attributes.
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

TEST_F(FileOperations, FoldersOpenWithoutFollowingAnyLink)
{
    ASSERT_EQ(::mkdir(path("a/sub").constData(), 0755), 0);
    // Both links lead to real folders: "link/sub" would reach a/sub, and a/sublink resolves to
    // a/sub as well. An opening that followed them would succeed, so ELOOP can only mean that the
    // link was refused.
    ASSERT_EQ(::symlink("a", path("link").constData()), 0);
    ASSERT_EQ(::symlink("sub", path("a/sublink").constData()), 0);
    writeFile(path("a/f"), Data);
    struct Case {
        const char *name;
        QByteArray folder;
        int error; // 0: opens
    } cases[] = {
        {"a folder", path("a/sub"), 0},
        {"the same with empty and '.' parts", path("a//./sub/"), 0},
        {"a link on the way", path("link/sub"), ELOOP},
        {"a link at the end", path("a/sublink"), ELOOP},
        {"a file", path("a/f"), ENOTDIR},
        {"nothing", path("a/none"), ENOENT},
    };
    for (const bool without : FolderOpenings) {
        const platform::FileSystemOptions opening{.withoutOpenat2 = without};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(without ? "component by component" : "openat2");
            // errno is cleared before each opening, so a failure that sets no error shows up as 0
            // instead of passing with a value left by the previous case.
            errno = 0;
            const platform::UniqueFd fd = platform::openFolderWithoutLinks(c.folder, AT_FDCWD, opening);
            EXPECT_EQ(fd.isOpen() ? 0 : errno, c.error);
            struct stat opened, real;
            // A descriptor that opens could still be for the wrong folder, so its inode is
            // compared with the one the plain path leads to. That matters most for "a//./sub/",
            // where empty and '.' parts have to be skipped.
            if (fd.isOpen() && ::stat(c.folder.constData(), &real) == 0) {
                ASSERT_EQ(::fstat(fd.get(), &opened), 0);
                EXPECT_EQ(opened.st_ino, real.st_ino);
            }
        }
    }
}

TEST_F(FileOperations, BelowAnOpenFolderNoLinkIsFollowedAndThePathStaysInside)
{
    ASSERT_EQ(::mkdir(path("a/sub").constData(), 0755), 0);
    // This link stays inside the opened folder, so its refusal is owed to its being a link and not
    // to the path leaving the folder.
    ASSERT_EQ(::symlink("sub", path("a/sublink").constData()), 0);
    ASSERT_EQ(::symlink("a", path("link").constData()), 0);
    // The folder itself is named as the user named it: through a link.
    const platform::UniqueFd root = platform::openNamedFolder(path("link"));
    ASSERT_TRUE(root.isOpen());
    // In "sub/../.." the first '..' comes back to the opened folder and the second would leave it,
    // which gives EXDEV. The absolute path names a folder that does lie inside, yet it gives
    // EINVAL, as only relative paths are taken below a descriptor. Both ways of opening must give
    // the same error numbers.
    struct Case {
        const char *name;
        QByteArray below;
        QByteArray is; // the folder opened, or empty
        int error;
    } cases[] = {
        {"a folder", "sub", path("a/sub"), 0},
        {"nothing below: the folder itself", "", path("a"), 0},
        {"a link", "sublink", {}, ELOOP},
        {"out by '..'", "sub/../..", {}, EXDEV},
        {"an absolute path", path("a/sub"), {}, EINVAL},
    };
    for (const bool without : FolderOpenings) {
        const platform::FileSystemOptions opening{.withoutOpenat2 = without};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(without ? "component by component" : "openat2");
            errno = 0;
            const platform::UniqueFd fd = platform::openFolderWithoutLinks(c.below, root.get(), opening);
            EXPECT_EQ(fd.isOpen() ? 0 : errno, c.error);
            struct stat opened, real;
            if (fd.isOpen()) {
                ASSERT_EQ(::fstat(fd.get(), &opened), 0);
                // `is` has to be filled in for each case that opens, as it is the only word on
                // which folder the descriptor should stand for.
                ASSERT_EQ(::stat(c.is.constData(), &real), 0);
                EXPECT_EQ(opened.st_ino, real.st_ino);
            }
        }
    }
}

TEST_F(FileOperations, TheListingGivesEachEntryItsOwnIdentity)
{
    writeFile(path("a/f"), Data);
    ASSERT_EQ(::symlink("f", path("a/link").constData()), 0);
    ASSERT_EQ(::mkfifo(path("a/fifo").constData(), 0600), 0);
    platform::DirReader reader(path("a"));
    int seen = 0;
    while (reader.next()) {
        SCOPED_TRACE(reader.name());
        platform::DirEntry entry;
        ASSERT_TRUE(reader.readDetails(entry));
        struct stat st;
        // lstat gives the link's own inode; stat would give that of "f", and the link would then
        // seem to carry the wrong identity. The third field of the identity is true for the
        // regular file alone, so the link and the FIFO must have it false.
        ASSERT_EQ(::lstat(path("a/" + entry.name).constData(), &st), 0);
        EXPECT_EQ(entry.identity, (FileIdentity{quint64(st.st_dev), quint64(st.st_ino), entry.name == "f"}));
        ++seen;
    }
    // Without the count, a reader that returned nothing would pass. It also shows that '.' and
    // '..' are not handed out as entries.
    EXPECT_EQ(seen, 3);
}

// Every action is run against every change, for each way of reaching the file and of opening
// folders: 4 actions, 6 changes, 3 reaches and 2 openings make 144 rounds, each on a freshly built
// tree. The unchanged row must succeed, which proves that the refusals in the others are due to
// the change.
TEST_F(FileOperations, ActionsTouchOnlyTheFileFoundReachedThroughItsOwnFolders)
{
    struct Change {
        const char *name;
        std::function<void(const std::function<QByteArray(const QByteArray &)> &path)> make; // after the search
    } changes[] = {
        {"nothing changed", [](const auto &) {}},
        {"its folder swapped for a link to a folder holding a file of its name",
         [](const auto &at) {
             // After the swap, evil/x/f leads through the link to mine/f, a real file of the same
             // name. Code that went by the path alone would act on the user's own file and report
             // success.
             ASSERT_EQ(::rename(at("evil/x").constData(), at("evil/old").constData()), 0);
             ASSERT_EQ(::symlink("../mine", at("evil/x").constData()), 0);
         }},
        {"a folder further up swapped for a link",
         [](const auto &at) {
             // Here evil/x/f goes by way of twin/x to mine/f. In the two reaches through a listed
             // folder, evil belongs to the part whose links may be followed, so the tree has a
             // second link, twin/x, below that part.
             ASSERT_EQ(::rename(at("evil").constData(), at("gone").constData()), 0);
             ASSERT_EQ(::mkdir(at("twin").constData(), 0755), 0);
             ASSERT_EQ(::symlink("../mine", at("twin/x").constData()), 0);
             ASSERT_EQ(::symlink("twin", at("evil").constData()), 0);
         }},
        {"the file replaced by another of its name",
         [](const auto &at) {
             // Made under another name and renamed into place, the new file exists beside the old
             // one and so has an inode of its own; the name alone can't tell them apart.
             writeFile(at("evil/x/new"), "another file");
             ASSERT_EQ(::rename(at("evil/x/new").constData(), at("evil/x/f").constData()), 0);
         }},
        {"the file replaced by a link to a file of the user's",
         [](const auto &at) {
             ASSERT_EQ(::unlink(at("evil/x/f").constData()), 0);
             ASSERT_EQ(::symlink(at("mine/f").constData(), at("evil/x/f").constData()), 0);
         }},
        {"the file replaced by a folder",
         [](const auto &at) {
             ASSERT_EQ(::unlink(at("evil/x/f").constData()), 0);
             ASSERT_EQ(::mkdir(at("evil/x/f").constData(), 0755), 0);
             writeFile(at("evil/x/f/inside"), "a folder's file");
         }},
    };
    // The target is a descriptor of "b", used by move and copy only. Delete needs none, and rename
    // builds its new name from the path by which the file was reached.
    struct Action {
        const char *name;
        std::function<platform::FileResult(const FoundFile &, int target)> run;
    } actions[] = {
        {"delete", [](const FoundFile &file, int) { return platform::deleteFile(file); }},
        {"move", [](const FoundFile &file, int target) { return platform::moveFile(file, target, "f"); }},
        {"copy", [](const FoundFile &file, int target) { return platform::copyFile(file, target, "f"); }},
        {"rename", [](const FoundFile &file, int) { return platform::renameFile(file, file.path() + ".renamed"); }},
    };
    // The file as the search reached it: by its own path, or below a folder the user listed whose
    // path goes through links (theirs, followed): `listed` leads to "evil", and `up` to m_root.
    struct Reach {
        const char *name;
        QByteArray file;   // below m_root
        QByteArray listed; // the folder the search was given, below m_root; empty: none
    } reaches[] = {
        {"by its own path", "evil/x/f", {}},
        {"below a listed link", "listed/x/f", "listed/"},
        {"below a listed folder whose parent is a link", "up/evil/x/f", "up/evil/"},
    };
    for (const bool without : FolderOpenings) {
        const platform::FileSystemOptions opening{.withoutOpenat2 = without};
        SCOPED_TRACE(without ? "component by component" : "openat2");
        for (const Reach &reach : reaches) {
            for (const Change &change : changes) {
                for (const Action &action : actions) {
                    SCOPED_TRACE(action.name);
                    SCOPED_TRACE(change.name);
                    SCOPED_TRACE(reach.name);
                    // Both the change and the action alter the tree, so it is removed and made
                    // again each round. The empty name in the list is m_root itself and must come
                    // first, as must "/evil" before "/evil/x".
                    removeTree(m_root);
                    for (const char *folder : {"", "/b", "/evil", "/evil/x", "/mine"})
                        ASSERT_EQ(::mkdir((m_root + folder).constData(), 0755), 0);
                    ASSERT_EQ(::symlink("evil", path("listed").constData()), 0);
                    ASSERT_EQ(::symlink(".", path("up").constData()), 0);
                    writeFile(path("evil/x/f"), "the file found");
                    writeFile(path("mine/f"), "the user's own file");
                    // The identity has to be taken before the change is made, for it stands for
                    // what the search saw. Taken later, it would describe the replacement and
                    // nothing would be refused.
                    FileIdentity found = identityOf(path("evil/x/f"));
                    // The length counts the bytes of the listed folder's full path with its final
                    // slash, so links up to there are followed and those below are not. Zero means
                    // that no folder was listed, and no link on the path is followed.
                    found.rootLength = reach.listed.isEmpty() ? 0 : quint32(path(reach.listed).size());
                    change.make([this](const QByteArray &relative) { return path(relative); });
                    // Taken after the change and before the action, so that the comparison below
                    // shows only what the action did. A refused action must leave even the
                    // replacement as it stands.
                    const Snapshot before = snapshot({m_root});
                    const platform::UniqueFd target = platform::openFolderWithoutLinks(path("b"), AT_FDCWD, opening);

                    const platform::FileResult result = action.run(FoundFile(path(reach.file), found, opening), target.get());
                    if (QByteArray(change.name) == "nothing changed") {
                        EXPECT_TRUE(result.ok()) << qPrintable(result.reason());
                        continue;
                    }
                    EXPECT_FALSE(result.ok());
                    EXPECT_EQ(result.reason().toStdString(), platform::noLongerFoundReason().toStdString());
                    EXPECT_TRUE(snapshot({m_root}) == before) << "nothing changed";
                }
            }
        }
    }
}

TEST_F(FileOperations, ALengthOfTheListedFolderThatEndsNoFolderFollowsNoLink)
{
    ASSERT_EQ(::mkdir(path("a/x").constData(), 0755), 0);
    ASSERT_EQ(::symlink("a", path("link").constData()), 0);
    writeFile(path("a/x/f"), Data);
    FileIdentity found = identityOf(path("a/x/f"));
    // The length of "lin" ends in the middle of the name "link", so it marks no folder and the
    // link is refused. The length of "link/x/f" covers the file's name too; it counts only as far
    // as link/x, so the link lies in the followed part and the file is found.
    for (const QByteArray &listed : {QByteArray("lin"), QByteArray("link/x/f")}) {
        SCOPED_TRACE(listed.constData());
        found.rootLength = quint32(path(listed).size());
        const FoundFile file(path("link/x/f"), found);
        if (listed == "lin")
            EXPECT_EQ(file.status().reason().toStdString(), platform::noLongerFoundReason().toStdString());
        else
            EXPECT_TRUE(file.status().ok()) << "up to the file's own folder";
    }
}

TEST_F(FileOperations, ACopyGetsNoSetIdBitsAndTakesTheUmaskAsCpGivesANewFile)
{
    // As the superuser, another user's set-user-id program is the case that matters: the copy
    // is root's.
    const bool root = ::geteuid() == 0;
    // The copy's mode is the source's permission bits without the umask's, and the three high bits
    // are dropped: 02775 loses 02000 and then 022, leaving 0755, and 0666 under 027 leaves 0640.
    // The sticky bit in 01777 goes the same way.
    struct Case {
        mode_t source, umask, copy;
    } cases[] = {
        {04755, 022, 0755}, {02775, 022, 0755}, {06777, 077, 0700}, {01777, 022, 0755}, {0666, 027, 0640},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        SCOPED_TRACE(c.umask);
        // The umask belongs to the whole process, so the guard puts the old one back at the end of
        // each round, even when an assertion leaves the test early.
        const mode_t umask = ::umask(c.umask);
        const auto restore = qScopeGuard([umask] { ::umask(umask); });
        ::unlink(path("b/new").constData());
        writeFile(path("a/f"), Data);
        writeFile(path("b/old"), "the old target");
        if (root) {
            ASSERT_EQ(::chown(path("a/f").constData(), Nobody, Nobody), 0);
        }
        // The mode is set last, because Linux clears set-id bits when a file is written to or
        // changes owner; done earlier, the source would have no such bits and the case would prove
        // nothing.
        ASSERT_EQ(::chmod(path("a/f").constData(), c.source), 0);
        // One target is new and one is already there. Both must end with the same mode and owner,
        // so nothing of the replaced file's mode may carry over to the copy.
        for (const char *target : {"b/new", "b/old"}) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(platform::copyFile(path("a/f"), path(target)).ok());
            struct stat st;
            ASSERT_EQ(::stat(path(target).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.copy);
            EXPECT_EQ(st.st_uid, ::geteuid());
        }
    }
}

TEST_F(FileOperations, AMoveKeepsSetIdBitsOnlyWithTheOwnerTheyStandFor)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two users are needed: the test runs as the superuser";
    const QByteArray other = otherFileSystem();
    if (other.isEmpty())
        GTEST_SKIP() << "this machine offers one file system";
    // Another user's folder, with a program of theirs and one of root's in it, moved by them.
    ASSERT_EQ(::chmod(m_root.constData(), 0755), 0);
    // The child needs to pass through m_root, to create files in the other file system's folder,
    // and to remove entries from "a", which is why "a" itself is given to it. The file "roots"
    // stays root's but is readable by others, so it can be copied across.
    ASSERT_EQ(::chmod(other.constData(), 0777), 0);
    ASSERT_EQ(::chown(path("a").constData(), Nobody, Nobody), 0);
    writeFile(path("a/theirs"), Data);
    writeFile(path("a/roots"), Data);
    ASSERT_EQ(::chown(path("a/theirs").constData(), Nobody, Nobody), 0);
    ASSERT_EQ(::chmod(path("a/theirs").constData(), 06750), 0);
    ASSERT_EQ(::chmod(path("a/roots").constData(), 04755), 0);

    // The moves run in a child as the other user, since the superuser could keep any owner. The
    // first error number is handed back as the child's result and ends the loop; 0 means that both
    // files were moved.
    const int error = inChild(Nobody, [&] {
        for (const char *name : {"theirs", "roots"}) {
            const platform::FileResult result = platform::moveFile(path("a/") + name, other + '/' + name);
            if (!result)
                return result.error();
        }
        return 0;
    });
    ASSERT_EQ(error, 0) << std::strerror(error);
    struct stat st;
    ASSERT_EQ(::stat((other + "/theirs").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 06750u) << "with the owner and group kept";
    ASSERT_EQ(::stat((other + "/roots").constData(), &st), 0);
    // An ordinary user can't give a file to root, so the moved file belongs to the one who moved
    // it. Had it kept 04000, the bit would let others run the program as that user, which root's
    // bit never stood for.
    EXPECT_EQ(st.st_uid, Nobody);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "not root's: no set-user-id bit";
}

// What a folder that keeps every entry holds after each copy: the target alone, or as it was.
TEST_F(FileOperations, AFolderThatKeepsEveryEntryIsLeftWithoutATemporaryFile)
{
    for (const FileSystemKind &kind : FileSystemKinds) {
        SCOPED_TRACE(kind.name);
        removeTree(path("b"));
        ASSERT_EQ(::mkdir(path("b").constData(), 0755), 0);
        writeFile(path("a/f"), Data);
        writeFile(path("b/old"), "the old target");
        // Each kind of file system is tried with its own refusals plus one for removals. They hold
        // until `refused` goes out of scope at the end of the round, so the removeTree that opens
        // the next round works again.
        platform::FileSystemRefusals refusals = kind.refusals;
        refusals.removals = true;
        const ScopedRefusals refused(refusals);
        const Snapshot before = snapshot({path("b")});

        // A new name: only an unnamed file can be made there and never leave a trace.
        const platform::FileResult made = platform::copyFile(path("a/f"), path("b/new"));
        Snapshot expected = before;
        // Where unnamed files can't be made, the copy would need a temporary name that the folder
        // could never give up, so it must fail with EPERM and add nothing. Otherwise the new entry
        // must be there, and the expected snapshot grows by one.
        if (kind.refusals.unnamedFiles) {
            EXPECT_EQ(made.error(), EPERM);
        } else {
            EXPECT_TRUE(made.ok()) << qPrintable(made.reason());
            expected[path("b/new")] = snapshot({path("a")}).at(path("a/f"));
        }
        // Replacing takes a rename, which the folder refuses.
        EXPECT_EQ(platform::copyFile(path("a/f"), path("b/old")).error(), EPERM);
        const Snapshot after = snapshot({path("b")});
        // A temporary file left behind would add an entry and make the sizes differ, whatever its
        // name.
        EXPECT_EQ(after.size(), expected.size());
        EXPECT_TRUE(after.count(path("b/old")) && after.at(path("b/old")) == before.at(path("b/old")));
    }
}

TEST_F(FileOperations, AnAppendOnlyFolderTakesCopiesAndMovesAndKeepsNoTemporaryFile)
{
    if (!setAppendOnly(path("b"), true))
        GTEST_SKIP() << "no append-only folders here (the superuser sets them, on ext4, XFS or Btrfs)";
    // Nothing can be removed from an append-only folder, so the attribute has to be cleared before
    // the test's folders can be deleted. The guard does so on every way out of the test.
    const auto clear = qScopeGuard([this] { setAppendOnly(path("b"), false); });
    writeFile(path("a/f"), Data);
    writeFile(path("a/g"), "moved within the file system");
    const QByteArray other = otherFileSystem();
    if (!other.isEmpty())
        writeFile(other + "/h", "moved from another file system");

    EXPECT_TRUE(platform::copyFile(path("a/f"), path("b/f")).ok());
    EXPECT_EQ(platform::copyFile(path("a/f"), path("b/f")).error(), EPERM) << "a replace is a removal";
    EXPECT_TRUE(platform::moveFile(path("a/g"), path("b/g")).ok());
    // Renaming within the folder takes the old name away, so it is refused like a removal, while
    // the move into the folder above only adds a name there.
    EXPECT_EQ(platform::moveFile(path("b/g"), path("b/g2")).error(), EPERM);
    QList<QByteArray> expected = {"f", "g"};
    if (!other.isEmpty()) {
        EXPECT_TRUE(platform::moveFile(other + "/h", path("b/h")).ok());
        expected.append("h");
    }
    QList<QByteArray> names;
    // The snapshot's keys are full paths, so the part up to and including "b/" is cut off. The
    // lists are compared in order, which needs the expected names to be added as f, g, h.
    for (const auto &[entry, _] : snapshot({path("b")}))
        names.append(entry.mid(path("b/").size()));
    EXPECT_EQ(names, expected);
    // The second copy onto b/f was refused, and the file must still hold what the first one wrote.
    EXPECT_EQ(readAll(path("b/f")), Data);
}

} // namespace
