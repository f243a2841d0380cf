// A folder read once for many checks: what it shows of each entry, when it is read at all, and a
// walk through one folder that checks its files by it, where a file changed since the search is
// still refused and a pause has the folder read again.
#include "file_operations_fixture.h"
#include "platform/fs/folder_entries.h"
#include "platform/fs/found_file.h"

using platform::FileIdentity;
using platform::FolderEntries;

namespace {

using namespace fileops_test;

// A failed lookup turns into a default FileIdentity, the same value the "unknown identity" case
// passes. Such a value matches a listed regular file, so a mistyped path here would weaken a check
// rather than stop the test.
FileIdentity identityOf(const QByteArray &path)
{
    return platform::entryIdentity(AT_FDCWD, path.constData()).value_or(FileIdentity{});
}

platform::UniqueFd openFolder(const QByteArray &path)
{
    return platform::openFolderWithoutLinks(path);
}

} // namespace

TEST_F(FileOperations, AListingShowsAnEntryOnlyAsTheSearchFoundIt)
{
    writeFile(path("a/f"), Data);
    writeFile(path("a/g"), Data);
    ASSERT_EQ(::symlink("f", path("a/link").constData()), 0);
    ASSERT_EQ(::mkfifo(path("a/fifo").constData(), 0600), 0);
    ASSERT_EQ(::mkdir(path("a/dir").constData(), 0755), 0);
    // The entries are read once, after all five have been made, and nothing in the folder changes
    // afterwards. The 1000 is the number of checks expected; it is far above what this small
    // folder needs, so an empty result is taken as a listing that can't be used.
    const std::optional<FolderEntries> entries = FolderEntries::read(openFolder(path("a")).get(), 1000);
    if (!entries)
        GTEST_SKIP() << "a file system whose listings are not trusted";
    const FileIdentity f = identityOf(path("a/f"));
    // Each row varies one thing against the same listing. Adding 1 to the device keeps the inode
    // equal, so only a comparison of devices can refuse it; clearing the third field does the same
    // for the kind of file.
    struct Case {
        const char *name;
        QByteArray entry;
        FileIdentity identity;
        bool shown;
    } cases[] = {
        {"the file found", "f", f, true},
        {"another file's identity", "f", identityOf(path("a/g")), false},
        {"its inode on another device", "f", {f.device + 1, f.inode, true, 0}, false},
        {"found as no regular file", "f", {f.device, f.inode, false, 0}, false},
        {"a link, found as one", "link", identityOf(path("a/link")), true},
        {"a FIFO, found as one", "fifo", identityOf(path("a/fifo")), true},
        {"a folder, even by its own identity", "dir", identityOf(path("a/dir")), false},
        {"a name not listed", "gone", f, false},
        {"a file of unknown identity", "f", {}, true},
        {"a folder of unknown identity", "dir", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(entries->shows(c.entry, c.identity), c.shown) << c.name;
}

TEST_F(FileOperations, AFolderIsReadOnlyForEnoughChecksToPayForTheRead)
{
    ASSERT_EQ(::mkdir(path("large").constData(), 0755), 0);
    for (int i = 0; i < 1000; ++i)
        writeFile(path("large/file" + QByteArray::number(i)), {});
    // The folder "a" is first read for 1000 checks, which settles that listings work on this file
    // system. The refusals that follow can then come only from the number of checks: 1000 entries
    // for 20 looks is 50 entries a look and is declined, while 1000 for 1000 is one each and is
    // read.
    const platform::UniqueFd small = openFolder(path("a")), large = openFolder(path("large"));
    if (!FolderEntries::read(small.get(), 1000))
        GTEST_SKIP() << "a file system whose listings are not trusted";
    EXPECT_FALSE(FolderEntries::read(small.get(), 2)) << "two looks cost less than a read";
    EXPECT_FALSE(FolderEntries::read(large.get(), 20)) << "a thousand entries for twenty looks";
    EXPECT_TRUE(FolderEntries::read(large.get(), 1000));
}

TEST_F(FileOperations, AWalkThroughOneFolderStillRefusesEachFileChangedAndReadsItAgainAfterAPause)
{
    constexpr int Files = 40;
    const auto file = [this](int i) { return path("a/f" + QByteArray::number(i)); };
    // Each change is made by its function after the identities are recorded, and `error` is what
    // deleting that file must then give. The indexes have to stay below PausedAt, because these
    // files are meant to be met before the pause.
    struct Change {
        int file;
        const char *name;
        std::function<void(const QByteArray &path)> make; // after the search
        int error;                                         // what its delete gives
    } changes[] = {
        {3, "replaced by another file", [](const QByteArray &at) {
             // The new file is written beside the old one and renamed over it, so both exist at
             // once and can't share an inode. Unlinking first could let the file system give the
             // same inode number to the replacement.
             writeFile(at + ".new", "another file");
             ASSERT_EQ(::rename((at + ".new").constData(), at.constData()), 0);
         }, ESTALE},
        {5, "replaced by a link to a file of the user's", [this](const QByteArray &at) {
             ASSERT_EQ(::unlink(at.constData()), 0);
             ASSERT_EQ(::symlink(path("b/mine").constData(), at.constData()), 0);
         }, ESTALE},
        {7, "replaced by a folder", [](const QByteArray &at) {
             ASSERT_EQ(::unlink(at.constData()), 0);
             ASSERT_EQ(::mkdir(at.constData(), 0755), 0);
         }, ESTALE},
        {9, "removed", [](const QByteArray &at) { ASSERT_EQ(::unlink(at.constData()), 0); }, ENOENT},
    };
    constexpr int PausedAt = 20; // the file replaced while the walk pauses before it
    for (const bool without : {false, true}) {
        SCOPED_TRACE(without ? "component by component" : "openat2");
        // The round before leaves its replaced files, link and folder behind, so the folder is
        // built anew for the second way of opening.
        removeTree(path("a"));
        ASSERT_EQ(::mkdir(path("a").constData(), 0755), 0);
        writeFile(path("b/mine"), "the user's own file");
        QList<FileIdentity> found;
        for (int i = 0; i < Files; ++i) {
            writeFile(file(i), "found " + QByteArray::number(i));
            found.append(identityOf(file(i)));
        }
        // The changes come before the walk's first open, so a listing read by the walk already
        // holds the replacements. The refusals must then come from comparing entries with the
        // recorded identities.
        for (const Change &change : changes)
            change.make(file(change.file));

        platform::FoundFolders folders({.withoutOpenat2 = without});
        for (int i = 0; i < Files; ++i) {
            SCOPED_TRACE(i);
            // Files 0 to 19 are done by now, and file 20 is replaced only after pause(). A listing
            // kept from before the pause would still show its old inode and let the new file be
            // deleted, so this step fails unless the folder is looked at again.
            if (i == PausedAt) {
                folders.pause();
                writeFile(file(i) + ".new", "written during the pause");
                ASSERT_EQ(::rename((file(i) + ".new").constData(), file(i).constData()), 0);
            }
            // One stretch for all the files: the pause cuts it short.
            const platform::FileResult result = platform::deleteFile(folders.open(file(i), found[i], Files - i));
            const auto change = std::find_if(std::begin(changes), std::end(changes),
                                             [i](const Change &c) { return c.file == i; });
            // The pause is tested first, then the table, and a file in neither must be deleted
            // without error: 3 gives ESTALE, 9 gives ENOENT, 10 gives 0 and 20 gives ESTALE.
            const int error = i == PausedAt ? ESTALE : change != std::end(changes) ? change->error : 0;
            EXPECT_EQ(result.error(), error) << qPrintable(result.reason());
            if (error == ESTALE) {
                EXPECT_EQ(result.reason().toStdString(), platform::noLongerFoundReason().toStdString());
            }
        }
        EXPECT_EQ(readAll(file(3)), "another file");
        EXPECT_EQ(readAll(file(PausedAt)), "written during the pause");
        EXPECT_EQ(readAll(path("b/mine")), "the user's own file");
        struct stat st;
        // lstat is needed here, since stat would follow the link to b/mine and report a regular
        // file, hiding whether the link itself survived.
        EXPECT_EQ(::lstat(file(5).constData(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(::lstat(file(7).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_NE(::lstat(file(Files - 1).constData(), &st), 0) << "the files as found are gone";
    }
}
