/*
 * Checks a table that gives a number to each folder path and turns the number back into the path.
 * Adding a path also adds its ancestors, and adding it again gives the number it already has. With
 * each folder goes a root length, the second argument of add, which the tests read back through
 * rootLength.
 */
#include "brindle/logic/folder_table.h"

#include <gtest/gtest.h>

#include <stdexcept>

using brindle::FolderTable;

TEST(FolderTable, KeepsEachFolderOnceAndGivesItsPathBack)
{
    FolderTable folders;
    EXPECT_EQ(folders.add("", 0), 0u) << "the folder of a bare name";
    const quint32 docs = folders.add("/data/docs/", 6);
    const quint32 other = folders.add("/data/other/", 6);
    const quint32 relative = folders.add("rel/sub/", 0);
    // The root length differs from the first call (0 against 6), yet the number is the same: the
    // path alone tells folders apart.
    EXPECT_EQ(folders.add("/data/docs/", 0), docs);
    EXPECT_NE(docs, other);
    EXPECT_EQ(folders.size(), 7) << "the empty folder, /, /data/, its two and rel/ with rel/sub/";
    EXPECT_EQ(folders.path(docs), "/data/docs/");
    EXPECT_EQ(folders.path(relative), "rel/sub/");
    EXPECT_EQ(folders.path(0), "");

    EXPECT_EQ(folders.find("/data/other/"), other);
    EXPECT_TRUE(folders.find("/data/").has_value()) << "an ancestor is kept too";
    EXPECT_FALSE(folders.find("/data/Docs/").has_value()) << "paths compare as the file system does";
    EXPECT_FALSE(folders.find("/data/docs").has_value()) << "a folder's path ends in '/'";
    EXPECT_FALSE(folders.find("/else/").has_value());
    EXPECT_THROW(folders.add("/data/docs", 0), std::invalid_argument);

    const std::vector<QByteArray> paths = folders.paths();
    ASSERT_EQ(qsizetype(paths.size()), folders.size());
    // The position in paths() is the folder's number, so the numbers run from 0 to size() - 1
    // without gaps.
    for (quint32 folder = 0; folder < paths.size(); ++folder)
        EXPECT_EQ(paths[folder], folders.path(folder));
}

TEST(FolderTable, AFolderKeepsTheRootItCameWithFirst)
{
    FolderTable folders;
    // The first 5 bytes of "/a/b/c/" are its root "/a/b/". The later add with 3 finds the folder
    // there and leaves the 5 alone.
    const quint32 deep = folders.add("/a/b/c/", 5);
    EXPECT_EQ(folders.rootLength(deep), 5u);
    EXPECT_EQ(folders.add("/a/b/c/", 3), deep);
    EXPECT_EQ(folders.rootLength(deep), 5u) << "found again by another search below its own";
    // An ancestor added on the way takes the root of the first row of its own.
    const quint32 parent = folders.add("/a/b/", 3);
    EXPECT_EQ(folders.rootLength(parent), 3u);
    EXPECT_EQ(folders.rootLength(folders.add("/a/", 99)), 3u) << "at most its path's length";

    // One entry is left after clearing, as in a new table: the empty folder, number 0.
    folders.clear();
    EXPECT_EQ(folders.size(), 1);
    EXPECT_FALSE(folders.find("/a/").has_value());
    EXPECT_EQ(folders.path(folders.add("/x/", 1)), "/x/");
}

TEST(FolderTable, FindsEachOfManyFoldersAgain)
{
    // Enough to grow the index many times over, in a tree of siblings with the same names.
    FolderTable folders;
    std::vector<std::pair<QByteArray, quint32>> added;
    for (int top = 0; top < 100; ++top)
        for (int sub = 0; sub < 100; ++sub) {
            const QByteArray path = "/data/d" + QByteArray::number(top) + "/s" + QByteArray::number(sub) + '/';
            added.emplace_back(path, folders.add(path, 6));
        }
    EXPECT_EQ(folders.size(), 1 + 2 + 100 + 100 * 100);
    // Looked up after the last add, so a number given early has to survive the growth that came
    // later.
    for (const auto &[path, folder] : added) {
        EXPECT_EQ(folders.find(path), folder);
        EXPECT_EQ(folders.path(folder), path);
    }
    // The second level stops at s99. The parent /data/d1/ and the sibling s10 exist, so neither
    // may be taken for a match.
    EXPECT_FALSE(folders.find("/data/d1/s100/").has_value());
}
