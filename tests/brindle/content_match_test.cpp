/*
 * Checks the search for a text or an expression inside files, from compiling a criterion to the
 * line reported. The fixture writes small files that each hold one difficulty, such as an
 * encoding, a NUL byte or a match lying across two slices, and its search() compiles a criterion
 * and runs it over one of them. A table covers most combinations of criterion and file. Separate
 * tests deal with unreadable files, long lines, files without a size, pipes, bad criteria and
 * cancelling.
 */
#include "brindle/logic/content_match.h"

#include "support/as_unprivileged_user.h"
#include "temp_tree.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


using brindle::ContentCriterion;
using brindle::ContentMatcher;
using brindle::ContentResult;

namespace {

QByteArray utf16(const QString &text, QStringEncoder::Encoding encoding, const QByteArray &bom)
{
    // The encoder writes no byte order mark unless told to, so the caller's mark goes in front,
    // and a file without one could be made by passing an empty array.
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    return bom + QByteArray(encoder.encode(text));
}

// Lines of filler up to `before` bytes, then `marker` on a line of its own: the marker starts
// `before` bytes into the file, and the fixture can put it across a slice's end.
QByteArray markerAt(qsizetype before, const QByteArray &marker, qint64 *lineNumber)
{
    QByteArray data;
    while (data.size() + 12 < before)
        data += "lorem ipsum\n";
    data += QByteArray(before - data.size() - 1, 'x') + '\n';
    *lineNumber = data.count('\n') + 1;
    return data + marker + "\nafter\n";
}

// Builds the files anew for each test. Members initialised here are ready before the constructor's
// body fills boundaryLine and tailText.
class ContentMatchTest : public ::testing::Test {
protected:
    ContentMatchTest()
    {
        tree.createFile("utf8.txt", "first line\n\t  Grüße aus Köln, Straße 5  \nlast\n");
        tree.createFile("utf16le.txt", utf16(QStringLiteral("alpha\nGRÜSSE Straße beta\n"), QStringEncoder::Utf16LE, "\xFF\xFE"));
        tree.createFile("utf16be.txt", utf16(QStringLiteral("alpha\nzwei Straße\n"), QStringEncoder::Utf16BE, "\xFE\xFF"));
        // E9 is é in Latin-1 but an incomplete sequence in UTF-8, so read as UTF-8 it turns into
        // the replacement character.
        tree.createFile("latin1.txt", "menu\ncaf\xE9 au lait\n");
        // The length is given because the literal contains a NUL, at which a plain conversion
        // would stop: 4 + 1 + 10 bytes.
        tree.createFile("binary.bin", QByteArray("head\0er needle\n", 15));
        tree.createFile("no_newline.txt", "one\ntwo\nthe end");
        // Three bytes before the slice's end: NEE closes the first slice and DLE opens the second.
        tree.createFile("boundary.txt", markerAt(ContentMatcher::SliceBytes - 3, "NEEDLE here", &boundaryLine));
        // One line longer than a piece, the needle far inside it.
        tree.createFile("long_line.txt", "start\n" + QByteArray(3 * ContentMatcher::MaxLineBytes, 'a') + " NEEDLE " + QByteArray(1000, 'b') + '\n');
        // Past two slices, the last line without a line break.
        tailText = QByteArray(2 * ContentMatcher::SliceBytes / 12 + 5, 'x').replace("x", "lorem ipsum\n") + "the LAST words";
        // The division in the line count loses at most 11 bytes and the five extra lines add 60,
        // so the last words do start after two full slices.
        tree.createFile("tail.txt", tailText);
        // Line breaks only, more of them in a row than a counter of one byte holds.
        tree.createFile("empty_lines.txt", QByteArray(10000, '\n') + "the NEEDLE\n");
        // A link to itself: opening it fails although the name exists, which has to be told apart
        // from a missing file.
        tree.symlink("loop", "loop");
    }

    ContentResult search(const ContentCriterion &criterion, const QByteArray &file)
    {
        // An expression that does not compile leaves matcher null and its reason in error. The
        // failure is recorded and a default result returned, so that the null matcher is not used.
        const ContentMatcher::Compiled compiled = ContentMatcher::compile(criterion);
        EXPECT_TRUE(compiled.matcher) << compiled.error.toStdString();
        return compiled.matcher ? compiled.matcher->searchFile(tree.path(file)) : ContentResult{};
    }

    TempTree tree;
    qint64 boundaryLine = 0;
    QByteArray tailText;
};

// Leaves the other settings at their defaults: case ignored, no expression, UTF-8 unless a mark
// says otherwise, binary files skipped.
ContentCriterion plain(const char *text)
{
    return {QString::fromUtf8(text)};
}

ContentCriterion withCase(const char *text)
{
    ContentCriterion c = plain(text);
    c.caseSensitive = true;
    return c;
}

ContentCriterion regex(const char *text)
{
    ContentCriterion c = plain(text);
    c.regex = true;
    return c;
}

TEST_F(ContentMatchTest, TextsAndExpressionsOverTheFixture)
{
    ContentCriterion latin1 = plain("café");
    latin1.latin1 = true;
    ContentCriterion binary = plain("needle");
    binary.binary = true;
    ContentCriterion regexWithCase = regex("^GR");
    regexWithCase.caseSensitive = true;

    // A null line is not compared. A lineNumber above 0 is literal, 0 stands for boundaryLine and
    // -1 for the last line of tail.txt, since those two depend on SliceBytes.
    struct Case {
        const char *name;
        ContentCriterion criterion;
        QByteArray file;
        ContentResult::Status status;
        QString line = {};
        qint64 lineNumber = 0;
    };
    // Ignoring case goes letter by letter, so STRASSE does not find Straße. The shown line has
    // lost its outer blanks, but the expression ending in \s*$ still matches the 5 before them.
    // "line\s+\S+ aus" would match across the first line break of utf8.txt if lines were joined.
    const Case cases[] = {
        {"plain text ignores case", plain("KÖLN"), "utf8.txt", ContentResult::Matched,
         QStringLiteral("Grüße aus Köln, Straße 5"), 2},
        {"case kept when asked", withCase("KÖLN"), "utf8.txt", ContentResult::NoMatch},
        {"case kept finds the exact text", withCase("Köln"), "utf8.txt", ContentResult::Matched,
         QStringLiteral("Grüße aus Köln, Straße 5"), 2},
        {"no match", plain("nowhere"), "utf8.txt", ContentResult::NoMatch},
        {"UTF-16 LE with its mark", plain("straße"), "utf16le.txt", ContentResult::Matched,
         QStringLiteral("GRÜSSE Straße beta"), 2},
        {"UTF-16 BE with its mark", plain("STRASSE"), "utf16be.txt", ContentResult::NoMatch},
        {"UTF-16 BE found", plain("ZWEI straße"), "utf16be.txt", ContentResult::Matched, QStringLiteral("zwei Straße"), 2},
        {"Latin-1 read as such when asked", latin1, "latin1.txt", ContentResult::Matched, QStringLiteral("café au lait"), 2},
        {"Latin-1 not read as such by default", plain("café"), "latin1.txt", ContentResult::NoMatch},
        {"ASCII text in a Latin-1 file", plain("AU LAIT"), "latin1.txt", ContentResult::Matched,
         QStringLiteral("caf\uFFFD au lait"), 2},
        {"binary skipped", plain("needle"), "binary.bin", ContentResult::Skipped},
        {"binary searched when asked", binary, "binary.bin", ContentResult::Matched, QStringLiteral("head\u0000er needle"), 1},
        {"last line without newline", plain("end"), "no_newline.txt", ContentResult::Matched, QStringLiteral("the end"), 3},
        {"expression anchored on the last line", regex("^the e.d$"), "no_newline.txt", ContentResult::Matched,
         QStringLiteral("the end"), 3},
        {"match across a slice boundary", plain("needle HERE"), "boundary.txt", ContentResult::Matched,
         QStringLiteral("NEEDLE here"), 0},
        {"case kept across a slice boundary", withCase("NEEDLE here"), "boundary.txt", ContentResult::Matched,
         QStringLiteral("NEEDLE here"), 0},
        {"case kept on an unended last line after two slices", withCase("LAST"), "tail.txt", ContentResult::Matched,
         QStringLiteral("the LAST words"), -1},
        {"case kept inside a long line", withCase("NEEDLE"), "long_line.txt", ContentResult::Matched, {}, 2},
        {"after ten thousand empty lines", withCase("NEEDLE"), "empty_lines.txt", ContentResult::Matched,
         QStringLiteral("the NEEDLE"), 10001},
        {"expression across a slice boundary", regex("ne+dle\\s+h"), "boundary.txt", ContentResult::Matched,
         QStringLiteral("NEEDLE here"), 0},
        {"expression ignores case", regex("gr(ü|u)sse"), "utf16le.txt", ContentResult::Matched,
         QStringLiteral("GRÜSSE Straße beta"), 2},
        {"expression keeps case when asked", regexWithCase, "utf8.txt", ContentResult::NoMatch},
        {"an expression never spans two lines", regex("line\\s+\\S+ aus"), "utf8.txt", ContentResult::NoMatch},
        {"a line that matches after one that reached over", regex("\\d\\s*$"), "utf8.txt", ContentResult::Matched,
         QStringLiteral("Grüße aus Köln, Straße 5"), 2},
        {"a file that cannot be opened", plain("x"), "loop", ContentResult::Unreadable},
        {"a file that is gone", plain("x"), "missing", ContentResult::Skipped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ContentResult result = search(c.criterion, c.file);
        EXPECT_EQ(result.status, c.status);
        // Without a match there is no line or number to compare.
        if (c.status != ContentResult::Matched)
            continue;
        if (!c.line.isNull()) {
            EXPECT_EQ(result.line.toStdString(), c.line.toStdString());
        }
        const qint64 tailLine = tailText.count('\n') + 1;
        EXPECT_EQ(result.lineNumber, c.lineNumber > 0 ? c.lineNumber : c.lineNumber < 0 ? tailLine : boundaryLine);
    }
}

TEST_F(ContentMatchTest, AFileTheUserCannotReadIsUnreadable)
{
    tree.createFile("closed.txt", "text\n");
    ::chmod(tree.path("closed.txt").constData(), 0);
    // Mode 0 does not keep root from reading, so the search runs as an unprivileged user, who
    // first needs access to the tree. An empty string means success.
    tests::handToUnprivilegedUser(tree.path("").constData());
    const std::string failure = tests::asUnprivilegedUser([&]() -> std::string {
        return search(plain("text"), "closed.txt").status == ContentResult::Unreadable ? "" : "the file was read";
    });
    EXPECT_EQ(failure, "");
}

TEST_F(ContentMatchTest, ALongLineIsSearchedInPiecesAndCutForDisplay)
{
    // The needle comes after three full pieces of a, yet the line number stays 2: a new piece does
    // not count as a new line.
    const ContentResult result = search(plain("needle"), "long_line.txt");
    ASSERT_EQ(result.status, ContentResult::Matched);
    EXPECT_EQ(result.lineNumber, 2);
    EXPECT_TRUE(result.line.startsWith(QStringLiteral("…aaa")));
    EXPECT_TRUE(result.line.contains(QStringLiteral("a NEEDLE b")));
    EXPECT_TRUE(result.line.endsWith(QStringLiteral("bbb…")));
    // The 2 allows for the ellipsis at each end, one character apiece.
    EXPECT_LE(result.line.size(), ContentMatcher::ShownLineChars + 2);
}

// Without line numbers the line is still found and shown, past a slice too; its number is 0.
TEST_F(ContentMatchTest, WithoutLineNumbersTheLineIsFoundAndShown)
{
    // The false turns line counting off. The compiled matcher is a temporary that lasts until the
    // end of this statement, while the result is kept as a value.
    const ContentResult result = ContentMatcher::compile(plain("needle HERE"), false).matcher->searchFile(tree.path("boundary.txt"));
    EXPECT_EQ(result.status, ContentResult::Matched);
    EXPECT_EQ(result.line.toStdString(), "NEEDLE here");
    EXPECT_EQ(result.lineNumber, 0);
}

// A file of /proc tells a size of 0 and holds text all the same: it is read to its end.
TEST_F(ContentMatchTest, AFileWithoutASizeIsReadToItsEnd)
{
    const ContentResult result = ContentMatcher::compile(withCase("VmRSS:")).matcher->searchFile("/proc/self/status");
    EXPECT_EQ(result.status, ContentResult::Matched);
    EXPECT_TRUE(result.line.startsWith(QStringLiteral("VmRSS:"))) << result.line.toStdString();
}

TEST_F(ContentMatchTest, AFifoIsSkippedNotWaitedOn)
{
    // Opening a pipe for reading normally blocks until somebody writes, and nobody does here, so a
    // search that waited would hang the test.
    tree.fifo("pipe");
    EXPECT_EQ(search(plain("x"), "pipe").status, ContentResult::Skipped);
}

TEST_F(ContentMatchTest, ExpressionsThatDoNotCompileAndLineBreaksAreNamed)
{
    // The first 39 characters are the fixed part of the message; the position and reason after
    // them are not compared. With no problem reported, value_or gives an empty text and the check
    // fails without touching an empty optional.
    EXPECT_EQ(brindle::contentProblem(regex("(unclosed")).value_or(QString()).left(39).toStdString(),
              "The expression does not compile at char");
    // The search goes line by line, so a text with a line break could never be found. The unclosed
    // bracket below is a fault in an expression but not in plain text.
    EXPECT_TRUE(brindle::contentProblem(plain("two\nlines")));
    EXPECT_FALSE(brindle::contentProblem(plain("(fine as text")));
    EXPECT_FALSE(brindle::contentProblem(ContentCriterion{}));
}

// A 2 GB file with no match: the stop test is asked between slices, so a search stops a slice
// after it is asked to, however large the file.
TEST_F(ContentMatchTest, CancelStopsInsideALargeFile)
{
    const QByteArray path = tree.path("large.txt");
    // Letters fill the part that is probed for binary content. The rest of the enlarged file reads
    // as NUL bytes, and with those at the start it would be skipped before any stop test.
    tree.createFile("large.txt", QByteArray(ContentMatcher::BinaryProbeBytes, 't'));
    ASSERT_EQ(::truncate(path.constData(), 2LL << 30), 0); // sparse: costs no disk
    const ContentMatcher::Compiled compiled = ContentMatcher::compile(plain("needle"));
    int asked = 0;
    // Answers yes at the third question. Three slices have been read by then, so the question
    // comes after each slice, and bytesRead shows that no fourth was begun.
    const ContentResult result = compiled.matcher->searchFile(path, [&] { return ++asked == 3; });
    EXPECT_EQ(result.status, ContentResult::Cancelled);
    EXPECT_EQ(result.bytesRead, 3 * ContentMatcher::SliceBytes);

}

} // namespace
