// The criteria beside the pattern and `Brindle --list`: one parser, one walk, exact rows.
#include "brindle/logic/list_command.h"

#include "support/as_unprivileged_user.h"
#include "temp_tree.h"

#include "platform/time/date_time.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using brindle::ListOptions;
using brindle::SearchCriteria;

namespace {

// Seconds since the Unix epoch of a local noon (the tests run in CET).
qint64 localNoon(int year, int month, int day)
{
    // Noon keeps the moment well away from midnight, so the local day read back from it is the day
    // given here; the format tests expect exactly "T12:00:00" in the output for the same reason.
    return QDateTime(QDate(year, month, day), QTime(12, 0)).toSecsSinceEpoch();
}

int dayNumber(int year, int month, int day)
{
    // The conversion's result is dereferenced unchecked, so the arguments must name a real
    // calendar day. The cast to int leaves the whole day number, the unit in which the criteria
    // hold their days.
    return int(*platform::fromQDate(QDate(year, month, day)));
}

// The day the ages count from in these tests.
const int Today = dayNumber(2024, 6, 15);

// One fixture tree for every table: sizes, write days, hidden and excluded folders, a name
// with a newline.
class ListFixture : public ::testing::Test {
protected:
    // The third argument sets both the access and the write time, as the tsv test reads the same
    // moment in both fields. The sizes sit on and around 1K (1024, 2048, 3000) and the days around
    // Today, so a comparison that is off by one picks a different set of rows.
    ListFixture()
    {
        tree.createFile("small.txt", "abc", localNoon(2024, 6, 14));
        tree.createFile("big.jpg", QByteArray(3000, 'x'), localNoon(2024, 1, 10));
        tree.createFile("report1.doc", QByteArray(1024, 'x'), localNoon(2023, 12, 31));
        tree.mkpath("photos/.thumbs");
        tree.createFile("photos/a.png", QByteArray(2048, 'x'), localNoon(2024, 6, 1));
        tree.createFile("photos/.thumbs/t.png", "x", localNoon(2024, 6, 1));
        tree.mkpath("src/.git/objects");
        tree.createFile("src/.git/objects/o.txt", "x", localNoon(2024, 6, 1));
        tree.mkpath("src/node_modules/lib");
        tree.createFile("src/node_modules/lib/m.js", "x", localNoon(2024, 6, 1));
        tree.createFile("src/main.js", QByteArray(100, 'x'), localNoon(2024, 6, 10));
        tree.mkpath("old.bak");
        tree.createFile("old.bak/k.txt", "x", localNoon(2020, 1, 1));
        tree.createFile("two\nlines.txt", "x", localNoon(2024, 6, 15));
    }

    // The tree's own root ends in a slash; the folder is passed to the command without it. Printed
    // paths still begin with the full tree root, which is what rows() cuts off.
    QByteArray root() const { return tree.root().chopped(1); }

    struct Run {
        int status;
        QByteArray out;
        QByteArray err;
    };

    // Takes the arguments through the real parser and then the real walk, as the command line
    // would, and collects both output streams in memory. The folder goes last, so an option that
    // lacks its value would swallow it.
    Run list(QList<QByteArray> arguments)
    {
        arguments.append(root());
        const brindle::ListParse parse = brindle::parseListArguments(arguments);
        // An EXPECT and not an ASSERT, since gtest's fatal assertions can stand only in functions
        // that return void.
        EXPECT_TRUE(parse.error.isEmpty()) << parse.error.toStdString();
        Run run{};
        const brindle::ListOutput output{[&](const QByteArray &text) { run.out += text; },
                                         [&](const QByteArray &text) { run.err += text; }};
        // The age options count from the fixed Today and not from the clock, so the expected rows
        // stay the same on whatever day the tests run.
        run.status = brindle::runList(parse.options, {root()}, Today, output);
        return run;
    }

    // The printed paths relative to the tree, in their order.
    QList<QByteArray> rows(const QList<QByteArray> &arguments)
    {
        // The paths are asked for with NUL ends because one fixture name holds a newline, and
        // splitting at newlines would break it in two. The last NUL is chopped first; with no
        // output at all the split gives one empty piece, which the loop drops, so no match becomes
        // an empty list.
        QList<QByteArray> relative;
        QByteArray out = list(QList<QByteArray>(arguments) << "-0").out;
        out.chop(1);
        for (const QByteArray &path : out.split('\0'))
            if (!path.isEmpty())
                relative.append(path.mid(tree.root().size()));
        return relative;
    }

    TempTree tree;
};

} // namespace

// Each row of the table is run as a command and compared with a subset of one full walk. That
// checks the choice of files and their order together, without writing the order of the walk into
// the table.
TEST_F(ListFixture, OptionSetsFindTheExactRowsInWalkOrder)
{
    // Every walk is the window's: the listed folder's files first, then each subfolder's subtree.
    const QList<QByteArray> all = rows({"--hidden"});
    // The expected paths are a set: the order in which they are written here has no effect on the
    // comparison.
    struct Case {
        QList<QByteArray> arguments;
        QList<QByteArray> expected;
    };
    // Several rows pin down an edge. Sizes above 1K and below 3000 leave just the file of 2048
    // bytes, as 1024 and 3000 are both shut out. With Today at 15 June, "--within 1" takes the
    // 14th and the 15th. "*.DOC" and "*.BAK" show that case is ignored, and report1.doc, which
    // fits two patterns of its row, is still listed once.
    const Case cases[] = {
        {{"--name", "*.png;*.jpg"}, {"big.jpg", "photos/a.png"}},
        {{"--name", " *.DOC ; ; report?.*"}, {"report1.doc"}},
        {{"--size", ">=", "1K"}, {"big.jpg", "report1.doc", "photos/a.png"}},
        {{"--size", ">", "1K", "--size", "<", "3000"}, {"photos/a.png"}},
        {{"--size", "=", "100"}, {"src/main.js"}},
        {{"--written", "<", "2024-01-01"}, {"report1.doc", "old.bak/k.txt"}},
        {{"--written", ">=", "2024-06-10", "--written", "<=", "2024-06-14"}, {"small.txt", "src/main.js"}},
        {{"--written", "=", "2024-06-15"}, {"two\nlines.txt"}},
        {{"--within", "1", "--on", "written"}, {"small.txt", "two\nlines.txt"}},
        {{"--older-than", "365", "--on", "accessed"}, {"old.bak/k.txt"}},
        {{"--hidden", "--name", "*.png;*.txt"},
         {"small.txt", "two\nlines.txt", "photos/a.png", "photos/.thumbs/t.png", "src/.git/objects/o.txt",
          "old.bak/k.txt"}},
        {{"--exclude", "node_modules", "--exclude", "*.BAK", "--name", "*.js;*.txt"},
         {"small.txt", "two\nlines.txt", "src/main.js"}},
        {{"--exclude", "src", "--name", "*.js"}, {}},
        {{"--no-subfolders", "--name", "*.*"}, {"small.txt", "big.jpg", "report1.doc", "two\nlines.txt"}},
    };
    // Without this file in the full walk, the rows that exclude node_modules would pass without
    // having excluded anything.
    ASSERT_TRUE(all.contains("src/node_modules/lib/m.js"));
    for (const Case &c : cases) {
        // The expected list is built by going through the full walk and keeping the paths the
        // table names, so it takes over the walk's order.
        QList<QByteArray> expected;
        for (const QByteArray &path : all)
            if (c.expected.contains(path))
                expected.append(path);
        EXPECT_EQ(rows(c.arguments), expected) << c.arguments.join(' ').toStdString();
        // A path in the table that the full walk lacks, such as a misspelt one, would silently
        // drop out of the expected list. Comparing the two sizes makes it fail here.
        EXPECT_EQ(expected.size(), c.expected.size()) << c.arguments.join(' ').toStdString();
    }
    // An absolute path excludes that folder only; the listed folder itself is searched even
    // when its own name is excluded.
    EXPECT_EQ(rows({"--exclude", root() + "/src/node_modules", "--name", "*.js"}), QList<QByteArray>{"src/main.js"});
    // The excluded name is the last part of the tree's own path, so this run names the very folder
    // it is asked to list.
    EXPECT_EQ(rows({"--exclude", root().mid(root().lastIndexOf('/') + 1), "--no-subfolders", "--name", "*.doc"}),
              QList<QByteArray>{"report1.doc"});
}

// The patterns pick three files whose order by size (1024, 2048, 3000) differs from their order by
// write day (2023-12-31, 2024-01-10, 2024-06-01), so a sort by the wrong key shows. The .png in
// the hidden folder stays out, as --hidden is not given.
TEST_F(ListFixture, SortAndReverseOrderTheRows)
{
    EXPECT_EQ(rows({"--sort", "size", "--name", "*.jpg;*.doc;*.png"}),
              QList<QByteArray>({"report1.doc", "photos/a.png", "big.jpg"}));
    EXPECT_EQ(rows({"--sort", "size", "--reverse", "--name", "*.jpg;*.doc;*.png"}),
              QList<QByteArray>({"big.jpg", "photos/a.png", "report1.doc"}));
    EXPECT_EQ(rows({"--sort", "written", "--name", "*.jpg;*.doc;*.png"}),
              QList<QByteArray>({"report1.doc", "big.jpg", "photos/a.png"}));
    // The names are compared in reverse here, so "report1.doc" comes before "big.jpg", although
    // the same two files by size would give the opposite order.
    EXPECT_EQ(rows({"--sort", "name", "--reverse", "--no-subfolders", "--name", "*.jpg;*.doc"}),
              QList<QByteArray>({"report1.doc", "big.jpg"}));
}

TEST_F(ListFixture, FormatsReadBack)
{
    // This local hides the fixture's root() and, unlike it, keeps the slash at the end, so a file
    // name can be added directly.
    const QByteArray root = tree.root();
    EXPECT_EQ(list({"--name", "small.txt"}).out, root + "small.txt\n");
    EXPECT_EQ(list({"--name", "two*"}).out, root + "two\nlines.txt\n"); // the bytes, as they are
    // A test can set the access and write times of a file but not its creation time. The created
    // field, third after path and size, is therefore taken from a second run of the same command,
    // and the other fields are compared exactly.
    EXPECT_EQ(list({"--name", "small.txt", "--format", "tsv"}).out,
              root + "small.txt\t3\t" + list({"--name", "small.txt", "--format", "tsv"}).out.split('\t')[2]
                  + "\t2024-06-14T12:00:00\t2024-06-14T12:00:00\n");
    // In tsv a newline within a path is written as a backslash and an "n", so a record stays on
    // one line and can be split at its tabs.
    EXPECT_EQ(list({"--name", "two*", "--format", "tsv"}).out.split('\t')[0], root + "two\\nlines.txt");

    // csv: a header, then RFC 4180 records; the newline stays inside its quoted field.
    const QByteArray csv = list({"--name", "two*;small.txt", "--format", "csv", "--sort", "name"}).out;
    EXPECT_TRUE(csv.startsWith("path,size,created,accessed,written\r\n"));
    const QList<QByteArray> records = csv.split('\n');
    // Splitting at the newline also cuts the quoted path of the second record, so two records and
    // a header give four pieces, and the newline that ends the output adds an empty fifth.
    ASSERT_EQ(records.size(), 5); // header, small, the two-line record's two parts, the end
    // The second field of the record is the size, 3 bytes for "abc". The comparison relies on the
    // temporary path holding no comma.
    EXPECT_EQ(records[1].split(',').mid(1, 1), QList<QByteArray>{"3"});
    // The quote opens before the path and closes after "lines.txt" in the next piece, so a csv
    // reader takes the newline as part of the field.
    EXPECT_EQ(records[2], "\"" + root + "two");
    EXPECT_TRUE(records[3].startsWith("lines.txt\",1,"));

    // json: one object a line; a path that is not UTF-8 goes as path_bytes in base64.
    tree.createFile("caf\xe9.txt", "x", localNoon(2024, 6, 2));
    // The byte E9 followed by a dot is not valid UTF-8, so this name cannot be a JSON string as it
    // stands. The other file has a plain name, which gives one object of each kind.
    const QByteArray json = list({"--name", "caf*;small.txt", "--format", "json"}).out;
    QList<QJsonObject> objects;
    for (const QByteArray &line : json.split('\n')) {
        // The newline after the last object leaves an empty piece at the end, which is not a JSON
        // document.
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        objects.append(QJsonDocument::fromJson(line, &error).object());
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
    ASSERT_EQ(objects.size(), 2);
    QByteArray bytesPath, textPath;
    for (const QJsonObject &o : objects) {
        // The rows may come in either order, so each object is told apart by which key it has and
        // not by its place.
        if (o.contains("path_bytes"))
            bytesPath = QByteArray::fromBase64(o["path_bytes"].toString().toLatin1());
        else
            textPath = o["path"].toString().toUtf8();
        // The size is checked for the object with a text path, small.txt, whose content is three
        // bytes; the other file holds one.
        if (o.contains("path")) {
            EXPECT_EQ(o["size"].toInteger(), 3);
        }
        // A date such as "2024-06-02T12:00:00" has 19 characters: ten for the day, the T, and
        // eight for the time.
        EXPECT_EQ(o["written"].toString().size(), 19);
    }
    EXPECT_EQ(bytesPath, root + "caf\xe9.txt");
    EXPECT_EQ(textPath, root + "small.txt");
}

// The files whose text matches, in the walk's order, with the line as the last field.
TEST_F(ListFixture, ContainingTextListsTheFilesWithAMatchingLine)
{
    // The five files differ in one respect each: the wanted text in its own case, in lower case,
    // missing, behind a NUL byte, and behind a tab with quotes and a comma after it. The last one
    // serves for the escaping checks further down.
    tree.mkpath("notes");
    tree.createFile("notes/a.conf", "Port 22\nListenAddress 0.0.0.0\n");
    tree.createFile("notes/b.conf", "# listenaddress, in a comment\n");
    tree.createFile("notes/c.conf", "nothing here\n");
    // The length is given because a literal that begins with NUL would otherwise be read as empty.
    // One NUL and the 13 letters make 14.
    tree.createFile("notes/d.conf", QByteArray("\0ListenAddress", 14)); // binary
    tree.createFile("notes/e.conf", "a\tListenAddress, \"quoted\"\n");
    // Runs the search on the .conf files and returns their bare names; six characters are cut for
    // "notes/". Sorting them makes the comparison independent of the order in which the folder
    // gives its files.
    const auto listed = [&](QList<QByteArray> options) {
        QList<QByteArray> names;
        for (const QByteArray &path : rows(options << "--name" << "*.conf"))
            names.append(path.mid(6));
        std::sort(names.begin(), names.end());
        return names;
    };
    // Case is ignored unless --case is given, so the lower-case comment in b.conf counts here and
    // drops out in the next check. The file with the NUL byte is passed over in both.
    EXPECT_EQ(listed({"--containing", "ListenAddress"}), (QList<QByteArray>{"a.conf", "b.conf", "e.conf"}));
    EXPECT_EQ(listed({"--containing", "ListenAddress", "--case"}), (QList<QByteArray>{"a.conf", "e.conf"}));
    // The anchor holds at the start of a line and not just of the file: in a.conf the match is on
    // the second line. The text in b.conf and e.conf has other characters before it on its line.
    EXPECT_EQ(listed({"--containing", "^listen", "--regex"}), QList<QByteArray>{"a.conf"});
    EXPECT_EQ(listed({"--containing", "ListenAddress", "--binary-files"}),
              (QList<QByteArray>{"a.conf", "b.conf", "d.conf", "e.conf"}));
    EXPECT_EQ(list({"--name", "*.conf", "--containing", "nowhere"}).status, brindle::ListNothingFound);

    const QByteArray path = tree.root() + "notes/e.conf";
    const QByteArray tsv = list({"--name", "e.conf", "--containing", "listen", "--format", "tsv"}).out;
    EXPECT_TRUE(tsv.startsWith(path + '\t'));
    // The match field is the line number, a colon and the line. Its tab is escaped, since a bare
    // one would look like the start of another field.
    EXPECT_TRUE(tsv.endsWith("\t1:a\\tListenAddress, \"quoted\"\n")) << tsv.toStdString();
    const QByteArray csv = list({"--name", "e.conf", "--containing", "listen", "--format", "csv"}).out;
    EXPECT_TRUE(csv.startsWith("path,size,created,accessed,written,match\r\n"));
    // In csv the tab stays as it is, while the comma and the quotes force the field into quotes,
    // with each inner quote doubled.
    EXPECT_TRUE(csv.endsWith(",\"1:a\tListenAddress, \"\"quoted\"\"\"\r\n")) << csv.toStdString();
    const QByteArray json = list({"--name", "a.conf", "--containing", "listen", "--format", "json"}).out;
    // In json the match is an object of its own, with the number and the text of the line apart.
    // Lines count from one, so the second line of a.conf gives 2.
    const QJsonObject match = QJsonDocument::fromJson(json).object()["match"].toObject();
    EXPECT_EQ(match["line"].toInteger(), 2);
    EXPECT_EQ(match["text"].toString(), "ListenAddress 0.0.0.0");
}

// No match gives a status of its own and an empty output. The csv format still prints its header,
// so a reader of the table finds the columns even without records.
TEST_F(ListFixture, ExitStatusSaysWhetherAnythingWasFound)
{
    EXPECT_EQ(list({"--name", "*.jpg"}).status, brindle::ListFound);
    EXPECT_EQ(list({"--name", "*.none"}).status, brindle::ListNothingFound);
    EXPECT_EQ(list({"--name", "*.none"}).out, QByteArray());
    EXPECT_EQ(list({"--format", "csv", "--name", "*.none"}).out, "path,size,created,accessed,written\r\n");
}

TEST_F(ListFixture, UnreadableFolderIsNamedOnceAndTheRestStillPrints)
{
    // Permissions do not bind the superuser: as root, the tree and the search are nobody's.
    tree.mkpath("closed\nx");
    // The tree is handed over after the new folder has been made, so the user who runs the search
    // owns that folder too and may change its mode.
    tests::handToUnprivilegedUser(tree.root().constData());
    // What goes wrong is gathered as text and compared outside the call, so an empty string means
    // that status, output and error text were all right.
    const std::string wrong = tests::asUnprivilegedUser([&] {
        if (::chmod(tree.path("closed\nx").constData(), 0) != 0)
            return std::string("chmod failed");
        // The mode is put back straight after this run, before the results are looked at, so the
        // folder does not stay closed whichever check fails.
        const Run run = list({"--name", "small.txt"});
        ::chmod(tree.path("closed\nx").constData(), 0700);
        std::string said;
        // The status reports the unread folder although a file was found, so that status wins over
        // ListFound.
        if (run.status != brindle::ListFolderNotRead)
            said += "status " + std::to_string(int(run.status)) + "; ";
        if (run.out != tree.root() + "small.txt\n")
            said += "out " + run.out.toStdString() + "; ";
        // The newline in the folder's name is written as a backslash and an "n", which keeps the
        // message on one line. An exact comparison also proves that the folder is named once.
        if (run.err != "Brindle: cannot read " + tree.root() + "closed\\nx: Permission denied\n")
            said += "err " + run.err.toStdString();
        return said;
    });
    EXPECT_EQ(wrong, "");
}

TEST(ListArguments, UsageErrorsNameTheOption)
{
    // Where the mistake is in a value, a folder "/" is given as well, so a missing folder cannot
    // be the reason for the error. The position in an expression counts from one: "a(" has two
    // characters, and the missing parenthesis is reported at the third.
    const struct {
        QList<QByteArray> arguments;
        const char *message;
    } cases[] = {
        {{"--size", "about", "1K", "/"}, "option '--size': 'about' is not one of < > <= >= ="},
        {{"--size", ">", "lots", "/"}, "option '--size': 'lots' is not a size"},
        {{"--written", "<", "2024-13-01", "/"}, "option '--written': '2024-13-01' is not a day: write it as YYYY-MM-DD"},
        {{"--created", "<"}, "option '--created' needs 2 values"},
        {{"--within", "3", "/"}, "option '--within' needs '--on created|accessed|written'"},
        {{"--on", "changed", "--within", "3", "/"}, "option '--on': 'changed' is not one of created, accessed, written"},
        {{"--exclude", "a/b", "/"}, "option '--exclude': 'a/b' is a relative path"},
        {{"--format", "xml", "/"}, "option '--format': 'xml' is not one of paths, tsv, csv, json"},
        {{"--sort", "colour", "/"}, "option '--sort': 'colour' is not one of name"},
        {{"--written", ">", "2024-02-01", "--written", "<", "2024-01-01", "/"}, "the second day is before the first"},
        {{"--bogus\n", "/"}, "unknown option '--bogus\\n'"},
        {{"--name"}, "option '--name' needs a value"},
        {{"--name", "*.txt"}, "--list needs at least one FOLDER"},
        {{"--regex", "/"}, "option '--regex' needs '--containing TEXT'"},
        {{"--containing", "", "/"}, "option '--containing': the text to look for is empty"},
        {{"--containing", "a(", "--regex", "/"}, "The expression does not compile at character 3"},
    };
    for (const auto &c : cases) {
        const brindle::ListParse parse = brindle::parseListArguments(c.arguments);
        // The message is looked for inside the whole error text, so the table can leave out what
        // stands around it, such as the rest of the sort keys after "name".
        EXPECT_TRUE(parse.error.contains(QString::fromUtf8(c.message))) << parse.error.toStdString();
        EXPECT_TRUE(parse.error.endsWith("Try 'Brindle --list --help' for more information.\n"));
    }
    const QString help = brindle::listHelpText();
    // An option that the parser learns has to be added to this list by hand, or its absence from
    // the help goes unnoticed.
    for (const char *option : {"--name", "--no-subfolders", "--created", "--accessed", "--written", "--within",
                               "--older-than", "--on", "--size", "--exclude", "--hidden", "--one-file-system",
                               "--format", "--null", "--sort", "--reverse", "--search", "--help", "--containing",
                               "--regex", "--case", "--latin1", "--binary-files"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

// Compares the parsed criteria as a whole with a set filled in by hand, so an option that also
// changed a field it should leave alone would fail the test.
TEST(ListArguments, OptionsBecomeTheWindowsCriteria)
{
    // The "--" ends the options, so "--folder" after it is taken as the name of a folder.
    const brindle::ListParse parse = brindle::parseListArguments(
        {"--size", ">", "1M", "--size", "<=", "2G", "--accessed", "=", "2024-03-05", "--older-than", "30", "--on",
         "created", "--exclude", ".git", "--exclude", "/data/./backup/", "--hidden", "--one-file-system", "-0", "--",
         "--folder"});
    ASSERT_TRUE(parse.error.isEmpty()) << parse.error.toStdString();
    SearchCriteria expected;
    // Sizes are kept as inclusive bounds, so "more than 1M" becomes 1048576 + 1, while "at most
    // 2G" keeps its number.
    expected.minSize = (qint64(1) << 20) + 1;
    expected.maxSize = qint64(2) << 30;
    // Place 0 of the times is creation and place 1 is last access. A day given with "=" becomes a
    // range that begins and ends on that day.
    expected.times[1].fromDay = expected.times[1].toDay = dayNumber(2024, 3, 5);
    expected.times[0].olderThanDays = 30;
    // The absolute path is stored cleaned, without its "." part and its last slash; a bare folder
    // name is kept as typed.
    expected.exclusions = {".git", "/data/backup"};
    expected.enterHidden = expected.oneFileSystem = true;
    EXPECT_EQ(parse.options.criteria, expected);
    EXPECT_TRUE(parse.options.nulEnded);
    EXPECT_EQ(parse.options.folders, QList<QByteArray>{"--folder"});
    // A size that is not a whole number of a larger unit is told in bytes, so 1048577 appears in
    // full while the upper bound reads as 2 GB.
    EXPECT_EQ(brindle::criteriaSummary(expected),
              "Also: size ≥ 1048577 bytes; size ≤ 2 GB; creation more than 30 days ago; last access 2024-03-05 to "
              "2024-03-05; not in .git, /data/backup; hidden folders too; one file system");
}

TEST(SearchCriteriaText, SizesDaysAndExclusionsReadOrSayWhyNot)
{
    // Units step by 1024 and ignore case, and a fraction is allowed: "1.5g" is 1.5 × 2^30, the
    // same as 3 × 2^29. Signs, exponents, "inf" and units above GB are refused, as is a text
    // without a number.
    const struct {
        const char *text;
        std::optional<qint64> bytes;
    } sizes[] = {{"100", 100},           {"100 MB", 100 << 20}, {"1.5g", qint64(3) << 29}, {"2 KB", 2048},
                 {"7 bytes", 7},         {" 3K ", 3072},        {"ten", std::nullopt},     {"1e3", std::nullopt},
                 {"-5", std::nullopt},   {"", std::nullopt},    {"5 TB", std::nullopt},    {"inf", std::nullopt}};
    for (const auto &c : sizes) {
        const brindle::Parsed<qint64> parsed = brindle::parseSize(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.value, c.bytes) << c.text;
        // A result carries either a value or an error, so a caller may test whichever suits it.
        EXPECT_EQ(parsed.error.isEmpty(), c.bytes.has_value()) << c.text;
        if (c.bytes) {
            // The text made from a size must parse to the same number of bytes, or a size shown
            // and read again would drift.
            EXPECT_EQ(brindle::parseSize(brindle::sizeText(*c.bytes)).value, c.bytes) << c.text;
        }
    }
    EXPECT_EQ(brindle::sizeText(100 << 20), "100 MB");
    // 1000 is not a multiple of 1024, so it stays in bytes and is not rounded to a KB.
    EXPECT_EQ(brindle::sizeText(1000), "1000 bytes");
    EXPECT_EQ(brindle::parseDay("2024-02-29").value, dayNumber(2024, 2, 29));
    // 2023 is not a leap year: a day is checked against the calendar and not just for its shape.
    EXPECT_FALSE(brindle::parseDay("2023-02-29").value);
    EXPECT_FALSE(brindle::parseDay("29/02/2024").value);
    EXPECT_EQ(brindle::dayText(dayNumber(2024, 2, 29)), "2024-02-29");
    EXPECT_FALSE(brindle::parseDays("-1").value);
    EXPECT_EQ(brindle::parseExclusion(" node_modules ").value, QByteArray("node_modules"));
    // The ".." removes the part before it and the last slash goes, which leaves "/b".
    EXPECT_EQ(brindle::parseExclusion("/a/../b/").value, QByteArray("/b"));
    EXPECT_EQ(brindle::parseExclusion("a/b").error,
              "'a/b' is a relative path: exclude a folder name (such as .git) or an absolute path");
    // With a semicolon in the text, the blanks around each pattern are trimmed and empty pieces
    // are dropped.
    EXPECT_EQ(brindle::NamePatterns::split("*.jpg; *.png ;;report?.*"),
              QList<QByteArray>({"*.jpg", "*.png", "report?.*"}));
    EXPECT_EQ(brindle::NamePatterns::split(" a b "), QList<QByteArray>{" a b "}); // one pattern: as typed
    EXPECT_FALSE(SearchCriteria{}.isActive());
    EXPECT_EQ(brindle::criteriaSummary(SearchCriteria{}), QString());
}

#ifdef BRINDLE_EXECUTABLE
TEST_F(ListFixture, RunsWithoutADisplayOrSettings)
{
    QTemporaryDir config;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // Qt ends a program that starts its graphical side with a platform plugin it cannot find. An
    // exit status of 0 therefore shows that the listing ran without one.
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    // An empty temporary folder stands in for the user's settings, so anything the program writes
    // there is seen by the check below.
    environment.insert("XDG_CONFIG_HOME", config.path());
    process.setProcessEnvironment(environment);
    // The pattern reaches the program as it is, since QProcess starts it without a shell that
    // could expand the star.
    process.start(BRINDLE_EXECUTABLE, {"--list", "--name", "*.jpg", QString::fromUtf8(root())});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput(), tree.root() + "big.jpg\n");
    EXPECT_EQ(process.readAllStandardError(), QByteArray());
    EXPECT_TRUE(QDir(config.path()).isEmpty()); // no settings read into being or written

    process.start(BRINDLE_EXECUTABLE, {"--list", QString::fromUtf8(root()), "/no/such\nfolder"});
    ASSERT_TRUE(process.waitForFinished(60000));
    // A folder that does not exist is skipped with a message and sets the status to 3, even though
    // the other folder can be listed.
    EXPECT_EQ(process.exitCode(), 3);
    EXPECT_EQ(process.readAllStandardError(), "Brindle: not a folder, skipped: /no/such\\nfolder\n");
    // An option without its value ends the program with 2, apart from the status for folders that
    // were not read.
    process.start(BRINDLE_EXECUTABLE, {"--list", "--size"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 2);
}
#endif
