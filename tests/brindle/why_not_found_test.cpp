// "Why not found?": the first rule that leaves a path out, decided over a table of facts, and
// the facts gathered from a real tree agreeing with the search.
#include "brindle/logic/why_not_found.h"

#include "temp_tree.h"

#include "platform/time/date_time.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

using brindle::FolderFacts;
using brindle::PathFacts;
using brindle::SavedSearch;

namespace {

// Gives the whole day number that the file times and date limits below are built from. The result
// of fromQDate is dereferenced without a check, so pass only dates that exist in the calendar.
int dayNumber(int year, int month, int day)
{
    return int(*platform::fromQDate(QDate(year, month, day)));
}

// A fixed day handed to whyNotFound in place of the clock, so the dates in the expected answers
// hold whenever the test runs.
const int Today = dayNumber(2024, 6, 15);

// An ordinary file (the leading false; the "a folder" row has true there) whose three times are
// one moment, half a day into writeDay. Whichever time a rule reads, rounding down gives writeDay
// again.
PathFacts::File fileOf(qint64 size, int writeDay)
{
    return {false, size, {double(writeDay) + 0.5, double(writeDay) + 0.5, double(writeDay) + 0.5}};
}

// The parameters take readable before isLink, while FolderFacts is filled with isLink first;
// swapping the two bools would still compile. The defaults describe a readable, real folder on
// device 1.
FolderFacts folder(const QByteArray &path, quint64 device = 1, bool readable = true, bool isLink = false)
{
    return {path, isLink, readable, device};
}

// The page: /data searched with subfolders, every date, every pattern.
SavedSearch plainSearch()
{
    SavedSearch search;
    search.folders = {"/data"};
    search.includeSubfolders = true;
    // Column 2 is the last write time, as the answers of the date condition rows show. It leaves
    // nothing out until a row sets another comparison.
    search.filterColumn = 2;
    search.filterComparison = 0; // All
    return search;
}

} // namespace

// Runs whyNotFound on facts written by hand and compares the whole sentence, so a change to the
// wording of an answer must be made here too.
TEST(WhyNotFoundTest, NamesTheFirstRuleThatLeavesThePathOut)
{
    struct Case {
        const char *name;
        std::function<void(SavedSearch &)> set;
        QByteArray path;
        // Empty when nothing exists at the path, which gets a different answer from a folder found
        // there.
        std::optional<PathFacts::File> file;
        // One chain for each listed folder that contains the path, running from that listed folder
        // down towards the file. No chain at all means the path lies outside the listed folders.
        std::vector<std::vector<FolderFacts>> chains;
        const char *answer;
    };
    // Builds the usual single chain. `below` is a copy, so /data can be put in front of it:
    // inData({folder("/data/x")}) gives {{/data, /data/x}}, and inData({}) gives {{/data}}.
    const auto inData = [](std::vector<FolderFacts> below) {
        below.insert(below.begin(), folder("/data"));
        return std::vector<std::vector<FolderFacts>>{below};
    };
    const auto none = [](SavedSearch &) {};
    // In the "age" row, Today is 2024-06-15 and withinDays 7 makes 2024-06-08 the earliest day
    // allowed, so Today - 8, 2024-06-07, misses by one day. A folder on device 2 below /data on
    // device 1 matters once oneFileSystem is set. A hidden folder blocks the path below a listed
    // folder, but not when it is itself the listed one and so starts the chain. The last row
    // breaks two rules at once, the hidden folder and the pattern, and pins which is named.
    const Case cases[] = {
        {"found", none, "/data/a.txt", fileOf(10, Today), inData({}), "It would be found."},
        {"found deep", none, "/data/x/a.txt", fileOf(10, Today), inData({folder("/data/x")}), "It would be found."},
        {"no file", none, "/data/gone.txt", std::nullopt, inData({}), "There is no file at /data/gone.txt."},
        {"a folder", none, "/data/x", PathFacts::File{true, 0, {}}, inData({}), "/data/x is a folder; the search finds files only."},
        {"outside", none, "/other/a.txt", fileOf(10, Today), {}, "It is outside the listed folders."},
        {"listed unreadable", none, "/data/a.txt", fileOf(10, Today), {{folder("/data", 1, false)}},
         "The folder /data could not be read."},
        {"no subfolders", [](SavedSearch &s) { s.includeSubfolders = false; }, "/data/x/a.txt", fileOf(10, Today),
         inData({folder("/data/x")}), "It is in a subfolder of /data, and \"Include subdirectories\" is off."},
        {"hidden", none, "/data/.cache/y/a.txt", fileOf(10, Today), inData({folder("/data/.cache"), folder("/data/.cache/y")}),
         "It is in the hidden folder /data/.cache, and \"Enter hidden folders\" is off."},
        {"hidden entered", [](SavedSearch &s) { s.criteria.enterHidden = true; }, "/data/.cache/a.txt", fileOf(10, Today),
         inData({folder("/data/.cache")}), "It would be found."},
        {"excluded by name", [](SavedSearch &s) { s.criteria.exclusions = {"node_*"}; }, "/data/x/node_modules/a.txt",
         fileOf(10, Today), inData({folder("/data/x"), folder("/data/x/node_modules")}),
         "It is in the excluded folder /data/x/node_modules (excluded by node_*)."},
        {"excluded by path", [](SavedSearch &s) { s.criteria.exclusions = {"/data/x"}; }, "/data/x/a.txt",
         fileOf(10, Today), inData({folder("/data/x")}), "It is in the excluded folder /data/x (excluded by /data/x)."},
        {"link", none, "/data/l/a.txt", fileOf(10, Today), inData({folder("/data/l", 1, true, true)}),
         "It is below /data/l, a link to a folder, which the search never enters."},
        {"other file system", [](SavedSearch &s) { s.criteria.oneFileSystem = true; }, "/data/m/a.txt", fileOf(10, Today),
         inData({folder("/data/m", 2)}),
         "It is on another file system: /data/m is a mount point, and the search stays on each folder's file system."},
        {"mount entered", none, "/data/m/a.txt", fileOf(10, Today), inData({folder("/data/m", 2)}), "It would be found."},
        {"subfolder unreadable", none, "/data/x/a.txt", fileOf(10, Today), inData({folder("/data/x", 1, false)}),
         "The folder /data/x could not be read."},
        {"second listed folder reaches it", [](SavedSearch &s) { s.folders << "/data/x"; }, "/data/x/.h/a.txt",
         fileOf(10, Today), {{folder("/data"), folder("/data/x"), folder("/data/x/.h")}, {folder("/data/x"), folder("/data/x/.h")}},
         "It is in the hidden folder /data/x/.h, and \"Enter hidden folders\" is off."},
        {"listed hidden folder", none, "/data/.h/a.txt", fileOf(10, Today), {{folder("/data/.h")}}, "It would be found."},
        {"pattern", [](SavedSearch &s) { s.patterns = "*.jpg;*.png"; }, "/data/a.txt", fileOf(10, Today), inData({}),
         "Its name matches no pattern of *.jpg;*.png."},
        {"date condition", [](SavedSearch &s) { s.filterComparison = 1; s.filterDay = dayNumber(2024, 1, 1); },
         "/data/a.txt", fileOf(10, dayNumber(2024, 3, 2)), inData({}),
         "The date condition leaves it out: its last write date is 2024-03-02, not before 2024-01-01."},
        {"date condition unset", [](SavedSearch &s) { s.filterComparison = -1; }, "/data/a.txt", fileOf(10, Today),
         inData({}), "The date condition is not complete: choose a file time and a comparison."},
        {"too small", [](SavedSearch &s) { s.criteria.minSize = 1024; }, "/data/a.txt", fileOf(10, Today), inData({}),
         "It is too small (10 bytes, the least is 1 KB)."},
        {"too large", [](SavedSearch &s) { s.criteria.maxSize = 5; }, "/data/a.txt", fileOf(10, Today), inData({}),
         "It is too large (10 bytes, the most is 5 bytes)."},
        {"age", [](SavedSearch &s) { s.criteria.times[2].withinDays = 7; }, "/data/a.txt", fileOf(10, Today - 8),
         inData({}), "Its last write date (2024-06-07) is not from 2024-06-08."},
        {"the order: folder before pattern", [](SavedSearch &s) { s.patterns = "*.jpg"; }, "/data/.h/a.txt",
         fileOf(10, Today), inData({folder("/data/.h")}),
         "It is in the hidden folder /data/.h, and \"Enter hidden folders\" is off."},
    };
    for (const Case &c : cases) {
        // A fresh search for each row, so that what one row sets cannot leak into the next.
        SavedSearch search = plainSearch();
        c.set(search);
        const PathFacts facts{c.path, c.file, c.chains};
        EXPECT_EQ(brindle::whyNotFound(search, facts, Today).toStdString(), c.answer) << c.name;
    }
}

// Checks that gatherPathFacts builds from the disk the same kind of facts the table above writes
// by hand. The files carry the real clock's dates while Today is fixed, which does no harm because
// the search takes every date.
TEST(WhyNotFoundTest, FactsFromARealTree)
{
    TempTree tree;
    tree.mkpath("listed/sub/.cache");
    tree.mkpath("elsewhere");
    // Ten bytes, the size that the last check sets against a minimum of 11.
    tree.createFile("listed/a.txt", "0123456789");
    tree.createFile("listed/sub/.cache/b.txt");
    tree.mkpath("listed/real");
    tree.createFile("listed/real/c.txt");
    // Makes c.txt reachable by two paths: through listed/real it is found, through listed/link it
    // is not, so the facts must keep the link as it was spelled instead of resolving it.
    tree.symlink(tree.path("listed/real"), "listed/link");
    tree.createFile("elsewhere/d.txt");
    SavedSearch search = plainSearch();
    QByteArray listed = tree.path("listed");
    search.folders = {listed};

    // Holds the search by reference, so a change to it between two checks, such as the minimum
    // size at the end, applies to the next answer.
    const auto answer = [&](const QByteArray &relative) {
        return brindle::whyNotFound(search, brindle::gatherPathFacts(tree.path(relative), search.folders), Today).toStdString();
    };
    EXPECT_EQ(answer("listed/a.txt"), "It would be found.");
    EXPECT_EQ(answer("listed/real/c.txt"), "It would be found.");
    EXPECT_EQ(answer("listed/sub/.cache/b.txt"),
              "It is in the hidden folder " + listed.toStdString() + "/sub/.cache, and \"Enter hidden folders\" is off.");
    EXPECT_EQ(answer("listed/link/c.txt"),
              "It is below " + listed.toStdString() + "/link, a link to a folder, which the search never enters.");
    EXPECT_EQ(answer("elsewhere/d.txt"), "It is outside the listed folders.");
    EXPECT_EQ(answer("listed/missing.txt"), "There is no file at " + listed.toStdString() + "/missing.txt.");
    search.criteria.minSize = 11;
    EXPECT_EQ(answer("listed/a.txt"), "It is too small (10 bytes, the least is 11 bytes).");
}
