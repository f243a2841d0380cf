#pragma once

// The "containing text" criterion: a file is listed when one of its lines holds the text (or
// matches the regular expression). Files are read in slices of bounded size, never whole, and a
// search in progress stops between two slices once asked to.

#include "brindle/logic/literal_search.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brindle {

struct ContentCriterion {
    QString text;               // empty: no content test
    bool regex = false;         // PCRE2 syntax; otherwise the text is taken literally
    bool caseSensitive = false; // otherwise case is ignored, with Unicode case folding
    bool latin1 = false;        // a file that is not UTF-8 is read as Latin-1
    bool binary = false;        // files with a NUL byte in their first 8 KB are searched too

    bool isActive() const { return !text.isEmpty(); }
    bool operator==(const ContentCriterion &) const = default;
};

// The first line of a file that matched, or why there is none.
struct ContentResult {
    enum Status {
        Matched,
        NoMatch,
        Skipped,    // a binary file (unless asked for), or not a regular file
        Unreadable, // it could not be opened or read: `error` says why
        Cancelled,
    };
    Status status = NoMatch;
    QString line;           // the matching line, trimmed, cut around the match when long
    qint64 lineNumber = 0;  // from 1
    int error = 0;          // the system's error number for Unreadable
    qint64 bytesRead = 0;   // how far the search read
};

// The criterion compiled once for a search; immutable, so worker threads share it.
class ContentMatcher {
public:
    // Bytes read from the file at a time; the stop test runs before each slice.
    static constexpr qsizetype SliceBytes = 256 * 1024;
    // A line longer than this is searched in pieces of about this size, each overlapping the
    // one before by PieceOverlap bytes, so a match of up to that length is still found.
    static constexpr qsizetype MaxLineBytes = 1024 * 1024;
    static constexpr qsizetype PieceOverlap = 64 * 1024;
    // The bytes at the start of a file that say whether it is binary.
    static constexpr qsizetype BinaryProbeBytes = 8 * 1024;
    // The most of a line kept for display, in characters.
    static constexpr qsizetype ShownLineChars = 200;

    // The compiled criterion, or the message saying why the expression does not compile.
    struct Compiled {
        std::shared_ptr<const ContentMatcher> matcher;
        QString error;
    };
    // Without `lineNumbers`, a match's line number is not counted (it is 0): a file larger than a
    // slice is then searched without a pass over it that counts its lines.
    static Compiled compile(const ContentCriterion &criterion, bool lineNumbers = true);

    ~ContentMatcher();
    ContentMatcher(const ContentMatcher &) = delete;
    ContentMatcher &operator=(const ContentMatcher &) = delete;

    // Searches the file at `path` (following a final link; anything but a regular file is
    // skipped, and a FIFO is never waited on) up to its end, or up to its size when it was
    // opened if it had one. `stop` is asked before each slice after the first.
    ContentResult searchFile(const QByteArray &path, const std::function<bool()> &stop = {}) const;
    // The same with `path` taken from the open folder `folderFd`: the files of one folder are
    // opened without looking up the folder's path again for each.
    ContentResult searchFileAt(int folderFd, const QByteArray &path, const std::function<bool()> &stop = {}) const;

private:
    // The same over an open descriptor, read from its current offset, of a file of `fileSize`.
    ContentResult searchFd(int fd, qint64 fileSize, const std::function<bool()> &stop) const;

    struct Pattern;
    ContentMatcher(const ContentCriterion &criterion, std::unique_ptr<Pattern> pattern, bool lineNumbers);

    // Looks for the first match in the lines of `text`, the last one ending at `length`; the
    // offsets of the match's line start and of the match, or nothing. `startsLine` and
    // `endsLine` say whether text's two ends are a line's ends or fall inside a long line.
    struct Hit {
        qsizetype lineStart, matchStart, matchEnd;
    };
    std::optional<Hit> find(const char *text, qsizetype length, bool startsLine, bool endsLine) const;

    const ContentCriterion m_criterion;
    const std::unique_ptr<Pattern> m_pattern;
    const LiteralSearch m_literal; // the text as UTF-8, for a plain text that keeps its case
    const bool m_lineNumbers;
};

// Why the criterion cannot be searched (an expression that does not compile, a line break in
// the text), or nothing.
std::optional<QString> contentProblem(const ContentCriterion &criterion);

} // namespace brindle
