/*
 * Runs findFiles and findDirs over real temporary trees and compares what they report with lists
 * worked out beforehand. RecordingSink supplies the pattern and the answer to stop polls, and
 * keeps the reports in order; walk calls findFiles for the root's own files and then findDirs for
 * the folders below it, so one event list covers both. expectedWalk builds the reference order by
 * listing directories itself, without the walk under test. Folder reads go through the executor
 * that testCalls() returns, which is where ReadCounter counts them. The test that lowers the
 * descriptor limit restores it before its checks.
 */
#include "brindle/logic/search_walk.h"

#include "temp_tree.h"
#include "support/as_unprivileged_user.h"
#include "support/stuck_calls.h"

#include "platform/fs/dir_listing.h"
#include "platform/fs/wildcard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMap>

#include <algorithm>
#include <functional>
#include <mutex>
#include <memory>

using brindle::findDirs;
using brindle::findFiles;

namespace {

// Records what a walk reports, in order; the hooks let a test act in the middle of a walk.
struct RecordingSink : brindle::SearchWalkSink {
    // Read afresh at each pattern() call, so a test may change it in the middle of a walk.
    QByteArray patternText = "*.*";
    QList<QByteArray> events; // "dir <path>" and "file <path>"
    QList<QByteArray> files;
    int polls = 0;
    // With -1 no poll matches, because polls is raised before the comparison and starts counting
    // at 1.
    int stopAfterPolls = -1;
    std::function<void(const QByteArray &)> onEntering;
    std::function<bool(const QByteArray &)> onFile; // false stops

    // Equality makes just one poll answer true. A walk that went on polling after it would push
    // polls past stopAfterPolls, which a test can then see.
    bool shouldStop() override { return ++polls == stopAfterPolls; }
    QByteArray pattern() override { return patternText; }
    // Each sink hands out the same executor, and that is what lets a ReadCounter see the reads of
    // any walk.
    platform::Executor blockingCalls() override { return testCalls(); }
    void enteringDirectory(const QByteArray &path) override
    {
        events.append("dir " + path);
        if (onEntering)
            onEntering(path);
    }
    bool fileFound(const QByteArray &directory, const platform::DirEntry &entry, const brindle::FileDates &) override
    {
        // No separator is added, so `directory` has to end in a slash, while the path given to
        // enteringDirectory has none.
        const QByteArray path = directory + entry.name;
        events.append("file " + path);
        files.append(path);
        // The file is recorded before the hook decides, so a refused file still appears in
        // `files`.
        return !onFile || onFile(path);
    }
};

// Every entry of `dir` whose name matches `pattern`, with details, in enumeration order.
QList<platform::DirEntry> listDirectory(const QByteArray &dir, const QByteArray &pattern = "*.*")
{
    QList<platform::DirEntry> entries;
    const platform::WildcardPattern match(pattern);
    platform::DirReader reader(dir);
    while (reader.next()) {
        platform::DirEntry entry;
        // The name is tested first, so details are read only for matching entries; an entry whose
        // details cannot be read is left out.
        if (match.matches(reader.name(), reader.nameLength()) && reader.readDetails(entry))
            entries.append(std::move(entry));
    }
    return entries;
}

// What the walk must report, built by plain recursion over the listing in enumeration order:
// a directory's own files first, then each visible subdirectory with its whole subtree.
void expectedWalk(const QByteArray &dir, const QByteArray &pattern, QList<QByteArray> &out, bool files)
{
    using namespace platform;
    // The flag governs this level only: the recursion below passes true, so subfolders list their
    // files either way.
    if (files)
        for (const DirEntry &e : listDirectory(dir, pattern))
            if (!(e.attributes & DirectoryAttribute))
                out.append("file " + dir + e.name);
    // Listed again with the default pattern, since the pattern selects files only: a folder "a" is
    // entered even when the pattern is "*.txt".
    for (const DirEntry &e : listDirectory(dir))
        if ((e.attributes & DirectoryAttribute) && !(e.attributes & HiddenAttribute) && !e.isSymlink) {
            // The event carries no trailing slash, but the recursion needs one because it joins
            // names straight onto `dir`.
            out.append("dir " + dir + e.name);
            expectedWalk(dir + e.name + '/', pattern, out, true);
        }
}

// Counts, through the test executor's look at each call, how often each folder is read, and the most
// descriptors the process had open at the start of any read.
class ReadCounter {
public:
    ReadCounter()
    {
        // The look captures this object, so the destructor has to take it out again before the
        // members go.
        testCalls()->setLook([this](const QByteArray &subject) {
            // Counted before the lock is taken, so that listing /proc does not keep other users of
            // the counters waiting.
            const int open = openDescriptors();
            std::lock_guard lock(m_mutex);
            ++m_reads[subject];
            m_mostOpen = std::max(m_mostOpen, open);
        });
    }
    ~ReadCounter() { testCalls()->setLook({}); }

    QMap<QByteArray, int> reads() const
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }
    int mostOpen() const
    {
        std::lock_guard lock(m_mutex);
        return m_mostOpen;
    }
    static int openDescriptors()
    {
        // Names starting with a dot are skipped, which drops "." and "..". With descriptors 0, 1
        // and 2 open and the reader on 3, four names are counted from -1, giving 3.
        platform::DirReader fds(QByteArrayLiteral("/proc/self/fd"));
        int count = -1; // the reader's own
        while (fds.next())
            count += fds.name()[0] != '.';
        return count;
    }

private:
    mutable std::mutex m_mutex;
    QMap<QByteArray, int> m_reads;
    int m_mostOpen = 0;
};

// Returns everything the sink has gathered so far, so a sink used twice would still hold the first
// walk's events. The results of both calls are dropped; tests that need them call findFiles or
// findDirs directly.
QList<QByteArray> walk(const QByteArray &root, RecordingSink &sink, bool subdirs = true)
{
    findFiles(root, sink);
    if (subdirs)
        findDirs(root, sink);
    return sink.events;
}

} // namespace

TEST(SearchWalk, VisitsFilesThenEachSubtreeDepthFirstInEnumerationOrder)
{
    TempTree tree;
    // Created in neither sorted nor depth-first order, so a walk that sorted names or followed
    // creation order could differ from the enumeration order expected here.
    for (const char *dir : {"b", "a", "a/x", "a/x/deep", "a/y", "c", "c/z"})
        tree.mkdir(dir);
    for (const char *file : {"top2.txt", "top1.txt", "b/b.txt", "a/a.txt", "a/x/x1.txt", "a/x/x2.txt",
                             "a/x/deep/d.txt", "a/y/y.txt", "c/z/z.txt", "c/notes.doc"})
        tree.createFile(file);

    RecordingSink sink;
    sink.patternText = "*.txt";
    const QList<QByteArray> events = walk(tree.root(), sink);

    QList<QByteArray> expected;
    expectedWalk(tree.root(), "*.txt", expected, true);
    EXPECT_EQ(events, expected);
    // Ten files were made and nine end in .txt. The fixed count guards against the walk and
    // expectedWalk agreeing on too short a list.
    EXPECT_EQ(sink.files.size(), 9);
    EXPECT_FALSE(sink.files.contains(tree.path("c/notes.doc")));
}

TEST(SearchWalk, WithoutSubdirectoriesListsOnlyTheDirectoryItself)
{
    TempTree tree;
    tree.mkdir("sub");
    tree.createFile("here.txt");
    tree.createFile("sub/there.txt");
    RecordingSink sink;
    walk(tree.root(), sink, false);
    EXPECT_EQ(sink.files, QList<QByteArray>{tree.path("here.txt")});
}

TEST(SearchWalk, FollowsThePatternRules)
{
    TempTree tree;
    for (const char *file : {"README", "notes.TXT", "a.txt", "ab.txt", "x.tar.gz", "b.c"})
        tree.createFile(file);
    tree.mkdir("dir.txt"); // a directory is never a result, whatever its name

    // The expected lists show the rules: "*.*" also takes README, which has no dot; letter case is
    // ignored; "?" stands for one character, so "?.txt" leaves out ab.txt; and in "?.*" the star
    // covers "tar.gz". A pattern containing a slash finds nothing, even where the folder it names
    // exists.
    struct Case {
        const char *pattern;
        QList<QByteArray> names;
    } cases[] = {
        {"*.*", {"README", "notes.TXT", "a.txt", "ab.txt", "x.tar.gz", "b.c"}},
        {"*.txt", {"notes.TXT", "a.txt", "ab.txt"}},
        {"*.TXT", {"notes.TXT", "a.txt", "ab.txt"}},
        {"?.txt", {"a.txt"}},
        {"?.*", {"a.txt", "b.c", "x.tar.gz"}},
        {"README", {"README"}},
        {"*.gz", {"x.tar.gz"}},
        {"*", {"README", "notes.TXT", "a.txt", "ab.txt", "x.tar.gz", "b.c"}},
        {"../*.txt", {}},
        {"dir.txt/*", {}},
    };
    for (const Case &c : cases) {
        RecordingSink sink;
        sink.patternText = c.pattern;
        walk(tree.root(), sink, false);
        QList<QByteArray> expected;
        for (const QByteArray &name : c.names)
            expected.append(tree.path(name));
        // Enumeration order is up to the file system, so both sides are sorted and only the set of
        // names is compared.
        std::sort(sink.files.begin(), sink.files.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sink.files, expected) << "pattern " << c.pattern;
    }
}

TEST(SearchWalk, ListsHiddenSystemAndReadOnlyFilesButEntersNoHiddenFolder)
{
    TempTree tree;
    tree.createFile(".hidden.txt");
    tree.createFile("locked.txt");
    ASSERT_EQ(::chmod(tree.path("locked.txt").constData(), 0444), 0);
    // A named pipe is neither folder nor regular file, and it has to be listed like a file.
    // Opening it to read could block, so this also shows that listing gets by without that.
    tree.fifo("pipe.txt");
    tree.mkdir(".git");
    tree.createFile(".git/inside.txt");
    tree.mkdir(".shown");
    tree.createFile(".shown/listed.txt");

    RecordingSink sink;
    walk(tree.root(), sink);
    std::sort(sink.files.begin(), sink.files.end());
    // Already in byte order, '.' before 'l' before 'p', to match the sorted result. Neither
    // .git/inside.txt nor .shown/listed.txt may appear.
    const QList<QByteArray> expected = {tree.path(".hidden.txt"), tree.path("locked.txt"), tree.path("pipe.txt")};
    EXPECT_EQ(sink.files, expected);

    // A hidden folder named as the starting directory is searched.
    RecordingSink named;
    walk(tree.path(".shown/"), named);
    EXPECT_EQ(named.files, QList<QByteArray>{tree.path(".shown/listed.txt")});
}

TEST(SearchWalk, ListsLinksToFilesAndNeverEntersLinksToFolders)
{
    TempTree tree;
    tree.mkdir("a");
    tree.createFile("a/real.txt");
    tree.symlink("..", "a/up");        // a loop back to the root
    tree.symlink(".", "a/self");       // a loop onto itself
    tree.symlink("a", "alias");        // a second way into a
    tree.symlink("a/real.txt", "link.txt");
    tree.symlink("missing", "dangling.txt");

    RecordingSink sink;
    // None of the links to folders ends in .txt, so only entering one of them could add a result,
    // such as real.txt a second time through "alias".
    sink.patternText = "*.txt";
    walk(tree.root(), sink);
    std::sort(sink.files.begin(), sink.files.end());
    // dangling.txt is listed although its target does not exist: a link counts by its own name.
    const QList<QByteArray> expected = {tree.path("a/real.txt"), tree.path("dangling.txt"), tree.path("link.txt")};
    EXPECT_EQ(sink.files, expected);
    EXPECT_EQ(sink.events.count("dir " + tree.path("a")), 1);
}

TEST(SearchWalk, NeverFollowsAFolderSwappedForALinkBeforeItIsRead)
{
    // The folder, or one on the way to it, becomes a link to another tree while its read waits.
    for (const QByteArray held : {"/top/mid/", "/top/mid/deep/"}) {
        TempTree tree, elsewhere;
        tree.mkdir("top");
        tree.mkdir("top/mid");
        tree.mkdir("top/mid/deep");
        tree.createFile("top/a.txt");
        tree.createFile("top/mid/m.txt");
        // A secret.txt lies in the other tree's root and in its "deep" folder, so whichever read
        // is held would find one if it followed the link.
        elsewhere.mkdir("deep");
        elsewhere.createFile("secret.txt");
        elsewhere.createFile("deep/secret.txt");

        StuckCalls stuck(held);
        // Runs once the read is held. Rename and link are both finished before release(), so the
        // waiting read goes ahead against the changed tree.
        const auto swap = stuck.whenHeld([&] {
            ASSERT_EQ(::rename(tree.path("top/mid").constData(), tree.path("moved").constData()), 0);
            tree.symlink(elsewhere.root(), "top/mid");
            stuck.release();
        });
        RecordingSink sink;
        sink.patternText = "*.txt";
        walk(tree.root(), sink);
        // Whether m.txt is found is left open, since the folder now lives under "moved". What
        // matters is that nothing comes from the other tree and that a.txt, outside the swapped
        // folder, is still reported.
        EXPECT_FALSE(sink.files.join(' ').contains("secret")) << held.constData() << ": " << sink.files.join(' ').constData();
        EXPECT_TRUE(sink.files.contains(tree.path("top/a.txt"))) << held.constData();
    }
}

TEST(SearchWalk, KeepsTheExactBytesOfNames)
{
    TempTree tree;
    // A lone 0xE9 byte, like 0xFF and 0xFE below, is not valid UTF-8, so a round trip through
    // decoded text would change the name and the comparison would fail.
    const QByteArray latin1 = "caf\xe9.txt";
    const QByteArray newline = "two\nlines.txt";
    tree.mkdir("\xff\xfe");
    tree.createFile(latin1);
    tree.createFile(newline);
    tree.createFile("\xff\xfe/inner.txt");

    RecordingSink sink;
    sink.patternText = "*.txt";
    walk(tree.root(), sink);
    std::sort(sink.files.begin(), sink.files.end());
    QList<QByteArray> expected = {tree.path(latin1), tree.path(newline), tree.path("\xff\xfe/inner.txt")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sink.files, expected);
}

TEST(SearchWalk, GoesOnWhenFoldersVanishDuringTheWalk)
{
    TempTree tree;
    for (const char *dir : {"one", "two", "three", "four"}) {
        tree.mkdir(dir);
        tree.mkdir(QByteArray(dir) + "/sub");
        tree.createFile(QByteArray(dir) + "/sub/f.txt");
        for (const char *file : {"a.txt", "b.txt", "c.txt"})
            tree.createFile(QByteArray(dir) + '/' + file);
    }

    RecordingSink sink;
    QByteArray first;
    // On entering the first folder, every other folder goes.
    sink.onEntering = [&](const QByteArray &path) {
        if (!first.isEmpty())
            return;
        first = path;
        for (const char *dir : {"one", "two", "three", "four"})
            if (tree.path(dir) != path)
                QDir(QFile::decodeName(tree.path(dir))).removeRecursively();
    };
    EXPECT_TRUE(walk(tree.root(), sink).size() > 0);
    EXPECT_EQ(sink.files.size(), 4) << sink.files.join(' ').constData(); // a, b, c and sub/f.txt
    EXPECT_TRUE(sink.files.contains(first + "/sub/f.txt"));

    // A starting directory that is gone lists nothing and reports nothing.
    RecordingSink gone;
    EXPECT_TRUE(walk(tree.path("nowhere/"), gone).isEmpty());
}

TEST(SearchWalk, UnreadableFolderYieldsNothing)
{
    // Permissions do not bind the superuser: as root, the walk runs as nobody.
    const std::string wrong = tests::asUnprivilegedUser([] {
        TempTree tree;
        tree.mkdir("closed");
        tree.createFile("closed/secret.txt");
        tree.createFile("open.txt");
        // Mode 0 denies listing even to the folder's owner. 0755 is put back after the walk
        // because the file inside could not be removed otherwise.
        if (::chmod(tree.path("closed").constData(), 0) != 0)
            return std::string("chmod failed");
        RecordingSink sink;
        walk(tree.root(), sink);
        ::chmod(tree.path("closed").constData(), 0755);
        return sink.files == QList<QByteArray>{tree.path("open.txt")} ? std::string()
                                                                       : "found " + sink.files.join(' ').toStdString();
    });
    EXPECT_EQ(wrong, "");
}

TEST(SearchWalk, StopsAtOnceWhenAsked)
{
    // Five folders of five files give 25 files, far more than either stop below lets through. The
    // root holds no files, so findDirs alone is enough.
    TempTree tree;
    for (int i = 0; i < 5; ++i) {
        const QByteArray dir = "d" + QByteArray::number(i);
        tree.mkdir(dir);
        for (int j = 0; j < 5; ++j)
            tree.createFile(dir + "/f" + QByteArray::number(j));
    }
    RecordingSink polled;
    polled.stopAfterPolls = 9;
    // False means the walk was cut short. Exactly nine polls shows that it asked no further once
    // told to stop.
    EXPECT_FALSE(findDirs(tree.root(), polled));
    EXPECT_EQ(polled.polls, 9);
    EXPECT_LT(polled.files.size(), 9);

    RecordingSink refused;
    refused.onFile = [](const QByteArray &) { return false; };
    EXPECT_FALSE(findDirs(tree.root(), refused));
    // One file, not none: the sink records it and then refuses it, and no second one may follow.
    EXPECT_EQ(refused.files.size(), 1);
}

namespace {

// Builds a chain of `depth` folders "dd/dd/..." below `root` through descriptors, so its paths
// may exceed what a path-based call accepts; files at the listed depths.
void buildChain(const QByteArray &root, int depth, const QList<int> &fileDepths)
{
    // Each level is made and opened relative to its parent's descriptor, so the kernel sees only
    // the name "dd", and at most two descriptors are open at a time. Level 1 is the first "dd"
    // below the root; a depth of 0 in fileDepths would match nothing.
    int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= depth; ++level) {
        ASSERT_EQ(::mkdirat(fd, "dd", 0755), 0) << level;
        const int next = ::openat(fd, "dd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        if (fileDepths.contains(level))
            ::close(::openat(fd, "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    ::close(fd);
}

// Removes the chain bottom-up with two descriptors at most, down by name and back up by "..",
// so that neither the length of its paths nor the limit on open descriptors stops it.
void removeChain(const QByteArray &root)
{
    int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int depth = 0;
    // Descends until there is no "dd" left; depth then holds the number of steps to climb back.
    for (int next; (next = ::openat(fd, "dd", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0; ++depth) {
        ::close(fd);
        fd = next;
    }
    // Failed unlinks are ignored on purpose, since few levels hold an f.txt and the deepest has no
    // "dd". A level that holds anything else is not empty, so it stays, and so do the levels above
    // it. At depth 0 the root's own "dd" goes and the climb ends.
    for (;; --depth) {
        ::unlinkat(fd, "f.txt", 0);
        ::unlinkat(fd, "dd", AT_REMOVEDIR); // the level below, emptied just before
        if (depth == 0)
            break;
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
    }
    ::close(fd);
}

} // namespace

TEST(SearchWalk, WalksTreesDeeperThanAnyPathWithFewDescriptors)
{
    TempTree tree;
    constexpr int Depth = 2500; // paths of 7500 bytes, beyond PATH_MAX
    buildChain(tree.root(), Depth, {1, 1000, Depth});

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // If 5 is the lowest free number, the soft limit becomes 69 and only 5 to 68 can still be
    // handed out. A walk that kept one descriptor per level would run out long before level 2500.
    // The hard limit is unchanged, so the old value can be restored without privileges.
    const int highest = ::fcntl(0, F_DUPFD_CLOEXEC, 0); // the lowest free descriptor
    ::close(highest);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(highest + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

    // Taken before the walk, so the difference checked below covers only what the walk itself
    // opened.
    const int before = ReadCounter::openDescriptors();
    ReadCounter counter;
    RecordingSink sink;
    sink.patternText = "*.txt";
    // The result is kept rather than checked at once, so that the limit is restored and the chain
    // removed before any check can end the test.
    const bool completed = findDirs(tree.root(), sink);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    removeChain(tree.root());

    EXPECT_TRUE(completed);
    const QMap<QByteArray, int> reads = counter.reads();
    // The 2500 folders of the chain and the root.
    EXPECT_EQ(reads.size(), Depth + 1);
    EXPECT_EQ(std::count_if(reads.begin(), reads.end(), [](int count) { return count != 1; }), 0)
        << "each folder is read once";
    EXPECT_LT(counter.mostOpen() - before, 64);
    ASSERT_EQ(sink.files.size(), 3);
    // The root's path, 2500 times "dd/" and the five letters of "f.txt". The deepest file comes
    // last because a folder's own files precede its subfolders.
    EXPECT_EQ(sink.files[2].size(), tree.root().size() + 3 * Depth + 5);
    EXPECT_TRUE(sink.files[2].endsWith("dd/dd/f.txt"));
}

TEST(SearchWalk, ComesBackToFarAncestorsWithSiblingsStillToEnter)
{
    // A chain deeper than the descriptors kept open, with a sibling at each of several levels:
    // the walk must reopen the closed levels by name to reach them.
    TempTree tree;
    constexpr int Depth = 100;
    buildChain(tree.root(), Depth, {Depth});
    QByteArray level = tree.root();
    for (int i = 0; i < 60; ++i) {
        // True for i = 0, 20 and 40, so the root and the folders 20 and 40 levels down each get a
        // "side". The root's path is cut off because mkdir and createFile take paths relative to
        // the tree.
        if (i % 20 == 0) {
            tree.mkdir(level.mid(tree.root().size()) + "side");
            tree.createFile(level.mid(tree.root().size()) + "side/s.txt");
        }
        level += "dd/";
    }

    RecordingSink sink;
    sink.patternText = "*.txt";
    EXPECT_TRUE(findDirs(tree.root(), sink));

    int sides = 0;
    for (const QByteArray &file : sink.files)
        sides += file.endsWith("side/s.txt");
    EXPECT_EQ(sides, 3);
    // The three s.txt files and the one f.txt at the bottom of the chain.
    EXPECT_EQ(sink.files.size(), 4);
}

namespace {

// Six folders of seven, more than are read ahead, with links and a hidden folder.
void buildWideTree(TempTree &tree)
{
    // Makes 6 + 6 * 7 = 48 visible folders below the root, holding 48 .txt and 42 .doc files. The
    // hidden folder and the link to t0 must add nothing to a walk.
    for (int i = 0; i < 6; ++i) {
        const QByteArray top = "t" + QByteArray::number(i);
        tree.mkdir(top);
        tree.createFile(top + "/n" + QByteArray::number(i) + ".txt");
        for (int j = 0; j < 7; ++j) {
            const QByteArray sub = top + "/s" + QByteArray::number(j);
            tree.mkdir(sub);
            tree.createFile(sub + "/f.txt");
            tree.createFile(sub + "/g.doc");
        }
    }
    tree.mkdir(".hidden");
    tree.createFile(".hidden/h.txt");
    tree.symlink("t0", "link");
}

} // namespace

TEST(SearchWalk, ReportsEveryFolderInOrderReadingEachOnce)
{
    // A chain deeper than the descriptors kept open, with siblings to come back to, as well.
    TempTree tree;
    buildWideTree(tree);
    buildChain(tree.path("t1"), 40, {40});
    tree.mkdir("t1/dd/dd/side");
    tree.createFile("t1/dd/dd/side/s.txt");

    // With "*.txt" the wide tree gives 48 files, and the chain's f.txt and the s.txt in "side"
    // make 50, the least the size check accepts. "*.*" adds the .doc files.
    for (const QByteArray pattern : {"*.txt", "*.*"}) {
        RecordingSink sink;
        sink.patternText = pattern;
        QList<QByteArray> expected;
        expectedWalk(tree.root(), pattern, expected, true);
        EXPECT_EQ(walk(tree.root(), sink), expected) << pattern.constData();
        EXPECT_GE(sink.files.size(), 50);
    }
    removeChain(tree.path("t1"));

    // A fresh tree without the chain keeps the number of reads easy to state, and the counter is
    // set up only now so that the walks above are not counted.
    TempTree wide;
    buildWideTree(wide);
    ReadCounter counter;
    RecordingSink sink;
    EXPECT_TRUE(findDirs(wide.root(), sink));
    const QMap<QByteArray, int> reads = counter.reads();
    // The root, six folders and their 42 subfolders: 49. A read of .hidden or through the link
    // would raise the number.
    EXPECT_EQ(reads.size(), 1 + 6 + 6 * 7);
    for (auto read = reads.begin(); read != reads.end(); ++read)
        EXPECT_EQ(read.value(), 1) << read.key().constData();
}

TEST(SearchWalk, APatternChangedDuringTheWalkHoldsFromTheNextFolder)
{
    TempTree tree;
    for (const char *dir : {"a", "b", "c", "d"}) {
        tree.mkdir(dir);
        tree.createFile(QByteArray(dir) + "/x.txt");
        tree.createFile(QByteArray(dir) + "/y.doc");
    }
    RecordingSink sink;
    sink.patternText = "*.txt";
    int entered = 0;
    QList<QByteArray> expected;
    // The expected list is built as folders are entered, so it holds for any enumeration order.
    // The hook runs before the folder's files are reported, so the change made on entering the
    // second folder already applies there: one x.txt, then three times y.doc.
    sink.onEntering = [&](const QByteArray &path) {
        if (++entered == 2)
            sink.patternText = "*.doc"; // read ahead with "*.txt" before this
        expected.append("dir " + path);
        expected.append("file " + path + (entered < 2 ? "/x.txt" : "/y.doc"));
    };
    walk(tree.root(), sink);
    EXPECT_EQ(sink.events, expected);
}

TEST(SearchWalk, AStopWhileAFolderDoesNotAnswerEndsTheWalkAtOnce)
{
    TempTree tree;
    tree.mkdir("stuck");
    tree.createFile("stuck/never.txt");
    tree.createFile("here.txt");
    StuckCalls stuck("/stuck/");
    int pollsWhileHeld = 0;
    // Replaces the base class's counting, so polls and stopAfterPolls play no part here.
    struct StoppingSink : RecordingSink {
        std::function<bool()> stop;
        bool shouldStop() override { return stop(); }
    } stopping;
    stopping.stop = [&] {
        // Each poll posts an event, which wakes the wait to poll again, as clicks would.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        // Polls made before the read is held do not count, so the stop comes at the third poll
        // during the wait itself.
        return stuck.held() > 0 && ++pollsWhileHeld == 3;
    };
    // Only the read of "stuck" is held, so listing the root's own files completes and here.txt is
    // found.
    EXPECT_TRUE(findFiles(tree.root(), stopping));
    EXPECT_FALSE(findDirs(tree.root(), stopping));
    EXPECT_EQ(pollsWhileHeld, 3) << "the wait polls, and the walk ends at the stop";
    EXPECT_EQ(stopping.files, QList<QByteArray>{tree.path("here.txt")});
    // The read is still held when findDirs has returned, which shows that the walk did not wait
    // for it to finish.
    EXPECT_EQ(stuck.held(), 1);
}
