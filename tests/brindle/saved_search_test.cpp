// The saved search file: round trips, exact bytes, damaged and newer files, history order.
#include "brindle/logic/saved_search.h"

#include "temp_tree.h"

#include "platform/time/date_time.h"

#include <QDate>

#include <gtest/gtest.h>

using brindle::SavedSearch;

namespace {

// Cuts the date-time value to its whole day. The result of fromQDate() is dereferenced unchecked,
// so the date must be a real one.
int dayNumber(int year, int month, int day)
{
    return int(*platform::fromQDate(QDate(year, month, day)));
}

// A search with every setting away from its default.
SavedSearch everySetting()
{
    SavedSearch search;
    // The second folder holds what a key=value line could trip over: a byte that isn't UTF-8, a
    // backslash, an '=' and a tab. Its length of 20 counts the bytes without the closing zero. The
    // last is the root, whose only slash must not be trimmed away.
    search.folders = {"/home/ann/Pictures", QByteArray("/data/caf\xe9 \\ x=1\tend", 20), "/"};
    search.patterns = "*.jpg; *.png;report?.*";
    // Stored as an index but written as a word: 2 becomes "last-write" in the file, and 3 in the
    // next line becomes "<=".
    search.filterColumn = 2;
    search.filterComparison = 3;
    search.filterDay = dayNumber(2024, 5, 1);
    search.includeSubfolders = true;
    search.pagePause = true;
    brindle::SearchCriteria &c = search.criteria;
    c.minSize = 100;
    c.maxSize = 1000;
    c.times[0].fromDay = dayNumber(2023, 1, 1);
    c.times[0].toDay = dayNumber(2023, 12, 31);
    c.times[1].olderThanDays = 365;
    c.times[2].withinDays = 30;
    // Both kinds of exclusion: bare names and an absolute path.
    c.exclusions = {".git", "node_modules", "/mnt/backup"};
    c.enterHidden = true;
    c.oneFileSystem = true;
    // After the text come regex, case, Latin-1 and binary files, in the order the containing-
    // lines of the file test bear out.
    c.content = {QStringLiteral("Grüße [0-9]+"), true, false, true, true};
    return search;
}

} // namespace

TEST(SavedSearchTest, EverySettingSurvivesTheFileAndTheRecentForm)
{
    // The defaults go through as well, since a setting left out of the text must come back as its
    // default.
    for (const SavedSearch &search : {SavedSearch{}, everySetting()}) {
        const brindle::Parsed<SavedSearch> file = brindle::parseSavedSearch(brindle::savedSearchText(search));
        ASSERT_TRUE(file.value) << file.error.toStdString();
        EXPECT_EQ(*file.value, search);
        const brindle::Parsed<SavedSearch> recent = brindle::parseRecentSearch(brindle::recentSearchText(search));
        ASSERT_TRUE(recent.value) << recent.error.toStdString();
        EXPECT_EQ(*recent.value, search);
        // The recent form has to stay on one line, whatever the folders and patterns hold.
        EXPECT_FALSE(brindle::recentSearchText(search).contains(u'\n'));
    }
}

TEST(SavedSearchTest, TheFileReadsAsText)
{
    const QByteArray text = brindle::savedSearchText(everySetting());
    EXPECT_TRUE(text.startsWith("# Brindle saved search"));
    // Each expected line carries the line feeds around it, so it must match a whole line and not
    // the tail of another. The folder shows the escapes: E9 becomes \xE9, the backslash is doubled
    // and the tab becomes \x09, while the '=' stays, as a value may contain it.
    for (const char *line : {"\nversion=1\n", "\npatterns=*.jpg; *.png;report?.*\n", "\nfolder=/home/ann/Pictures\n",
                             "\nfolder=/data/caf\\xE9 \\\\ x=1\\x09end\n", "\ndate-file-time=last-write\n",
                             "\ndate-comparison=<=\n", "\ndate=2024-05-01\n", "\nwritten-within-days=30\n",
                             "\naccessed-older-than-days=365\n", "\ncreated-from=2023-01-01\n",
                             "\nexclude=/mnt/backup\n", "\nmin-size=100 bytes\n", "\nmax-size=1000 bytes\n",
                             "\nenter-hidden-folders=yes\n", "\ncontaining=Grüße [0-9]+\n", "\ncontaining-regex=yes\n",
                             "\ncontaining-case=no\n", "\ncontaining-latin1=yes\n", "\ncontaining-binary-files=yes\n"})
        EXPECT_TRUE(text.contains(line)) << line;
    // Valid UTF-8 beyond ASCII is written as it is.
    EXPECT_EQ(brindle::escapedValue("/data/caf\xc3\xa9"), QByteArray("/data/caf\xc3\xa9"));
    // ED A0 80 has the shape of a UTF-8 sequence but encodes U+D800, which UTF-8 forbids, so all
    // three bytes are escaped.
    EXPECT_EQ(brindle::escapedValue(QByteArray("\xed\xa0\x80", 3)), QByteArray("\\xED\\xA0\\x80")); // a surrogate
}

TEST(SavedSearchTest, AFileWrittenByHandReads)
{
    // What an editor or a person may leave behind: CRLF line ends, spaces around '=', a blank line
    // and an indented comment. The folder loses its trailing "/./", and patterns, which isn't
    // given, falls back to "*.*".
    const brindle::Parsed<SavedSearch> parsed = brindle::parseSavedSearch(
        "# photos\r\nversion = 1\r\n\r\n  # comment\r\nfolder=/home/ann/Pictures/./\r\nwritten-within-days=7\r\n");
    ASSERT_TRUE(parsed.value) << parsed.error.toStdString();
    EXPECT_EQ(parsed.value->folders, QList<QByteArray>{"/home/ann/Pictures"});
    EXPECT_EQ(parsed.value->patterns, "*.*");
    EXPECT_EQ(parsed.value->criteria.times[2].withinDays, 7);
}

TEST(SavedSearchTest, ADamagedOrNewerFileNamesItsLine)
{
    struct Case {
        const char *name;
        QByteArray text;
        const char *message;
    };
    const Case cases[] = {
        {"empty", "", "Line 1: this is not a Brindle saved search"},
        {"no version first", "patterns=*.txt\nversion=1\n", "Line 1: this is not a Brindle saved search"},
        {"newer", "# x\nversion=2\nfuture=1\n", "Line 2: this saved search was written by a newer Brindle (format 2"},
        {"unknown key", "version=1\ncolour=red\n", "Line 2: 'colour' is not a setting"},
        {"no equals", "version=1\n\njust words\n", "Line 3: 'just words' is not a key=value setting"},
        {"bad escape", "version=1\nfolder=/a\\qb\n", "Line 2: a backslash in the value of folder"},
        {"short escape", "version=1\nfolder=/a\\x4\n", "Line 2: a backslash"},
        {"relative folder", "version=1\nfolder=photos\n", "Line 2: a folder must be an absolute path"},
        {"bad size", "version=1\nmin-size=lots\n", "Line 2: 'lots' is not a size"},
        {"bad day", "version=1\ncreated-from=2024-13-01\n", "Line 2: '2024-13-01' is not a day"},
        {"backwards range", "version=1\nwritten-from=2024-05-02\nwritten-to=2024-05-01\n",
         "Line 3: Last Write between 2024-05-02 and 2024-05-01"},
        {"bad boolean", "version=1\npage-pause=maybe\n", "Line 2: page-pause must be yes or no"},
        {"bad comparison", "version=1\ndate-comparison=<>\n", "Line 2: date-comparison must be one of"},
        {"relative exclusion", "version=1\nexclude=a/b\n", "Line 2: 'a/b' is a relative path"},
        {"not UTF-8", "version=1\npatterns=\xff.txt\n", "Line 2: the line is not UTF-8 text"},
        {"no pattern", "version=1\npatterns= ; \n", "Line 2: no pattern"},
    };
    for (const Case &c : cases) {
        const brindle::Parsed<SavedSearch> parsed = brindle::parseSavedSearch(c.text);
        // One bad line leaves no value at all, not a search filled in up to that line.
        EXPECT_FALSE(parsed.value) << c.name;
        EXPECT_TRUE(parsed.error.startsWith(QString::fromUtf8(c.message))) << c.name << ": " << parsed.error.toStdString();
    }
}

TEST(SavedSearchTest, PatternHistoryIsNewestFirstWithoutCaseDuplicatesAndCut)
{
    QStringList history;
    // Of *.t0 to *.t24 the newest 20 remain, so the last one is *.t5 and the five oldest have
    // dropped out.
    for (int i = 0; i < 25; ++i)
        history = brindle::withSearchedPattern(history, QStringLiteral("*.t%1").arg(i));
    ASSERT_EQ(history.size(), brindle::PatternHistoryLimit);
    EXPECT_EQ(history.first(), QStringLiteral("*.t24"));
    EXPECT_EQ(history.last(), QStringLiteral("*.t5"));
    // Differs from the stored *.t10 only in case, so it replaces that entry and moves to the
    // front. The size stays at the limit and *.t24 slips to second place.
    history = brindle::withSearchedPattern(history, QStringLiteral("*.T10"));
    EXPECT_EQ(history.size(), brindle::PatternHistoryLimit);
    EXPECT_EQ(history.first(), QStringLiteral("*.T10"));
    // count() compares with case, so 0 proves that the old spelling is gone and not merely joined
    // by the new one.
    EXPECT_EQ(history.count(QStringLiteral("*.t10")), 0);
    EXPECT_EQ(history[1], QStringLiteral("*.t24"));
}

TEST(SavedSearchTest, RecentCaptionNamesPatternsAndFirstFolder)
{
    SavedSearch search;
    search.patterns = "*.jpg;*.png";
    // Without folders the caption is the patterns alone, with no dangling "in".
    EXPECT_EQ(brindle::recentSearchCaption(search), QStringLiteral("*.jpg;*.png"));
    // Two folders: the first is named and the rest are counted, hence "and 1 more".
    search.folders = {"/home/ann/Pictures", "/mnt/backup"};
    EXPECT_EQ(brindle::recentSearchCaption(search), QStringLiteral("*.jpg;*.png in /home/ann/Pictures and 1 more"));
}
