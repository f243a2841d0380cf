#include "brindle/logic/content_match.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "platform/fs/unique_fd.h"

#include <QStringDecoder>
#include <QUtf8StringView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace brindle {

struct ContentMatcher::Pattern {
    pcre2_code *code = nullptr;
    ~Pattern() { pcre2_code_free(code); }
};

namespace {

// PCRE2 gave up on a subject (its backtracking or stack limit).
struct MatchFailure {
    int code;
};

// Each worker thread keeps one JIT stack for every search it makes: a pattern with deep
// backtracking would otherwise fail on the small default stack.
struct ThreadMatchContext {
    pcre2_jit_stack *stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    pcre2_match_context *context = [this] {
        pcre2_match_context *c = pcre2_match_context_create(nullptr);
        pcre2_jit_stack_assign(c, nullptr, stack);
        return c;
    }();
    ~ThreadMatchContext()
    {
        pcre2_match_context_free(context);
        pcre2_jit_stack_free(stack);
    }
};

pcre2_match_context *threadMatchContext()
{
    thread_local ThreadMatchContext context;
    return context.context;
}

enum class Encoding { Utf8, Utf16LE, Utf16BE, Latin1 };

// The bytes of a slice as UTF-8, appended to `out`.
class Decoder {
public:
    explicit Decoder(Encoding encoding)
        : m_encoding(encoding),
          m_utf16(encoding == Encoding::Utf16BE ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE)
    {
    }

    void append(QByteArray &out, qsizetype at, const char *data, qsizetype length)
    {
        switch (m_encoding) {
        case Encoding::Utf8:
            out.resize(at + length);
            std::memcpy(out.data() + at, data, std::size_t(length));
            return;
        case Encoding::Latin1: {
            out.resize(at + 2 * length);
            char *to = out.data() + at;
            for (const char *end = data + length; data != end; ++data) {
                const auto byte = static_cast<unsigned char>(*data);
                if (byte < 0x80) {
                    *to++ = char(byte);
                } else {
                    *to++ = char(0xC0 | (byte >> 6));
                    *to++ = char(0x80 | (byte & 0x3F));
                }
            }
            out.resize(to - out.constData());
            return;
        }
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            // The decoder keeps an odd byte or half a surrogate pair for the next slice.
            const QByteArray utf8 = QString(m_utf16.decode(QByteArrayView(data, length))).toUtf8();
            out.resize(at + utf8.size());
            std::memcpy(out.data() + at, utf8.constData(), std::size_t(utf8.size()));
            return;
        }
        }
    }

private:
    Encoding m_encoding;
    QStringDecoder m_utf16;
};

// The line breaks in `data`: in a file larger than a slice, this pass is as long as the search
// itself. The inner loop, over a fixed count of byte-wide lanes, is one that the compiler turns
// into vector compares; a lane adds up to 255 before it is emptied into the count.
qint64 countLineBreaks(const char *data, qsizetype length)
{
    constexpr qsizetype Lanes = 16, MaxRounds = 255;
    qint64 count = 0;
    qsizetype i = 0;
    while (length - i >= Lanes) {
        const qsizetype rounds = std::min(MaxRounds, (length - i) / Lanes);
        unsigned char lanes[Lanes] = {};
        for (qsizetype round = 0; round < rounds; ++round, i += Lanes) {
            for (qsizetype lane = 0; lane < Lanes; ++lane)
                lanes[lane] += data[i + lane] == '\n';
        }
        for (const unsigned char lane : lanes)
            count += lane;
    }
    for (; i < length; ++i)
        count += data[i] == '\n';
    return count;
}

// Whether `data` reads as UTF-8, leaving out a sequence cut off at its end when more follows.
bool looksUtf8(const char *data, qsizetype length, bool complete)
{
    if (!complete) {
        qsizetype cut = length;
        while (cut > 0 && length - cut < 4 && (static_cast<unsigned char>(data[cut - 1]) & 0xC0) == 0x80)
            --cut;
        if (cut > 0 && static_cast<unsigned char>(data[cut - 1]) >= 0xC0)
            length = cut - 1;
    }
    return QUtf8StringView(data, length).isValidUtf8();
}

// How the file's first bytes say it is written, or nothing for a binary file not searched.
std::optional<Encoding> encodingOf(const char *data, qsizetype length, bool complete, const ContentCriterion &criterion,
                                   qsizetype &skip)
{
    const auto starts = [&](const char *bom, qsizetype size) {
        return length >= size && std::memcmp(data, bom, std::size_t(size)) == 0;
    };
    skip = 0;
    if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
        skip = 2;
        return data[0] == '\xFF' ? Encoding::Utf16LE : Encoding::Utf16BE;
    }
    if (starts("\xEF\xBB\xBF", 3)) {
        skip = 3;
        return Encoding::Utf8;
    }
    const qsizetype probe = std::min(length, ContentMatcher::BinaryProbeBytes);
    if (std::memchr(data, 0, std::size_t(probe)))
        return criterion.binary ? std::optional(Encoding::Utf8) : std::nullopt;
    if (criterion.latin1 && !looksUtf8(data, probe, complete && probe == length))
        return Encoding::Latin1;
    return Encoding::Utf8;
}

// The line for display: trimmed, and when long, cut to about ShownLineChars around the match,
// an ellipsis marking each cut. `match` is the match's offset in the line's bytes; `cutBefore` and
// `cutAfter` say that the line goes on beyond the bytes given.
QString shownLine(const char *line, qsizetype length, qsizetype match, bool cutBefore, bool cutAfter)
{
    constexpr qsizetype Before = 60; // characters kept before the match
    // Enough bytes for the characters shown, at up to four bytes each.
    qsizetype from = std::max<qsizetype>(0, match - 4 * Before);
    const qsizetype to = std::min(length, match + 4 * ContentMatcher::ShownLineChars);
    while (from > 0 && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80)
        --from;
    cutBefore = cutBefore || from > 0;
    cutAfter = cutAfter || to < length;
    QString head = QString::fromUtf8(line + from, match - from);
    if (!cutBefore) {
        qsizetype blank = 0;
        while (blank < head.size() && head.at(blank).isSpace())
            ++blank;
        head.remove(0, blank);
    }
    if (head.size() > Before) {
        head = head.right(Before);
        cutBefore = true;
    }
    QString text = head + QString::fromUtf8(line + match, to - match);
    if (text.size() > ContentMatcher::ShownLineChars) {
        text.truncate(ContentMatcher::ShownLineChars);
        cutAfter = true;
    }
    if (!cutAfter) {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).isSpace())
            --end;
        text.truncate(end);
    }
    return (cutBefore ? QStringLiteral("…") : QString()) + text + (cutAfter ? QStringLiteral("…") : QString());
}

} // namespace

ContentMatcher::ContentMatcher(const ContentCriterion &criterion, std::unique_ptr<Pattern> pattern, bool lineNumbers)
    : m_criterion(criterion), m_pattern(std::move(pattern)), m_literal(criterion.text.toUtf8()), m_lineNumbers(lineNumbers)
{
}

ContentMatcher::~ContentMatcher() = default;

ContentMatcher::Compiled ContentMatcher::compile(const ContentCriterion &criterion, bool lineNumbers)
{
    if (criterion.text.contains(u'\n') || criterion.text.contains(u'\r'))
        return {nullptr, QStringLiteral("The text to look for is one line: it cannot hold a line break")};
    std::unique_ptr<Pattern> pattern;
    // A plain text that keeps its case is found by LiteralSearch; every other search goes through
    // PCRE2, whose UTF mode folds case by Unicode's rules and which tolerates bytes that are not
    // UTF-8 in the files.
    if (criterion.regex || !criterion.caseSensitive) {
        const QByteArray utf8 = criterion.text.toUtf8();
        uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (criterion.regex ? PCRE2_MULTILINE : PCRE2_LITERAL);
        if (!criterion.caseSensitive)
            options |= PCRE2_CASELESS;
        pcre2_compile_context *context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_LF);
        int code = 0;
        PCRE2_SIZE offset = 0;
        pattern = std::make_unique<Pattern>();
        pattern->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), PCRE2_SIZE(utf8.size()), options,
                                      &code, &offset, context);
        pcre2_compile_context_free(context);
        if (!pattern->code) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(code, message, sizeof message);
            return {nullptr, QStringLiteral("The expression does not compile at character %1: %2")
                                 .arg(QString::fromUtf8(utf8.left(qsizetype(offset))).size() + 1)
                                 .arg(QString::fromUtf8(reinterpret_cast<const char *>(message)))};
        }
        // Without JIT support the interpreter matches instead, only more slowly.
        pcre2_jit_compile(pattern->code, PCRE2_JIT_COMPLETE);
    }
    return {std::shared_ptr<const ContentMatcher>(new ContentMatcher(criterion, std::move(pattern), lineNumbers)), {}};
}

std::optional<QString> contentProblem(const ContentCriterion &criterion)
{
    if (!criterion.isActive())
        return std::nullopt;
    const ContentMatcher::Compiled compiled = ContentMatcher::compile(criterion);
    return compiled.matcher ? std::nullopt : std::optional(compiled.error);
}

std::optional<ContentMatcher::Hit> ContentMatcher::find(const char *text, qsizetype length, bool startsLine,
                                                         bool endsLine) const
{
    const auto lineStartOf = [&](qsizetype at) {
        const void *nl = at > 0 ? ::memrchr(text, '\n', std::size_t(at)) : nullptr;
        return nl ? static_cast<const char *>(nl) - text + 1 : 0;
    };
    const auto lineEndOf = [&](qsizetype at) {
        const void *nl = std::memchr(text + at, '\n', std::size_t(length - at));
        return nl ? static_cast<const char *>(nl) - text : length;
    };
    if (!m_pattern) {
        const qsizetype start = m_literal.find(text, length);
        if (start < 0)
            return std::nullopt;
        return Hit{lineStartOf(start), start, start + m_literal.needle().size()};
    }
    struct MatchData {
        pcre2_match_data *data;
        ~MatchData() { pcre2_match_data_free(data); }
    } match{pcre2_match_data_create_from_pattern(m_pattern->code, nullptr)};
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text);
    uint32_t edges = (startsLine ? 0 : PCRE2_NOTBOL) | (endsLine ? 0 : PCRE2_NOTEOL);
    for (qsizetype from = 0; from <= length;) {
        const int rc = pcre2_match(m_pattern->code, subject, PCRE2_SIZE(length), PCRE2_SIZE(from), edges,
                                   match.data, threadMatchContext());
        if (rc == PCRE2_ERROR_NOMATCH)
            return std::nullopt;
        if (rc < 0)
            throw MatchFailure{rc};
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(match.data);
        const auto start = qsizetype(ovector[0]), end = qsizetype(ovector[1]);
        const qsizetype lineStart = lineStartOf(start), lineEnd = lineEndOf(start);
        if (end <= lineEnd)
            return Hit{lineStart, start, end};
        // The expression reached over a line break: a line matches only by itself.
        const uint32_t lineEdges = (lineStart == 0 ? edges & PCRE2_NOTBOL : 0) | (lineEnd == length ? edges & PCRE2_NOTEOL : 0);
        const int lineRc = pcre2_match(m_pattern->code, subject + lineStart, PCRE2_SIZE(lineEnd - lineStart), 0,
                                       lineEdges, match.data, threadMatchContext());
        if (lineRc >= 0) {
            const PCRE2_SIZE *line = pcre2_get_ovector_pointer(match.data);
            return Hit{lineStart, lineStart + qsizetype(line[0]), lineStart + qsizetype(line[1])};
        }
        if (lineRc != PCRE2_ERROR_NOMATCH)
            throw MatchFailure{lineRc};
        from = lineEnd + 1;
        edges &= ~PCRE2_NOTBOL;
    }
    return std::nullopt;
}

ContentResult ContentMatcher::searchFile(const QByteArray &path, const std::function<bool()> &stop) const
{
    return searchFileAt(AT_FDCWD, path, stop);
}

ContentResult ContentMatcher::searchFileAt(int folderFd, const QByteArray &path, const std::function<bool()> &stop) const
{
    ContentResult result;
    // Non-blocking, so that a FIFO listed as a file never holds the search; it is skipped below.
    platform::UniqueFd fd(::openat(folderFd, path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.isOpen()) {
        // A file that went away after it was listed is no longer there to be searched.
        result.status = errno == ENOENT ? ContentResult::Skipped : ContentResult::Unreadable;
        result.error = errno;
        return result;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        result.status = ContentResult::Unreadable;
        result.error = errno;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.status = ContentResult::Skipped;
        return result;
    }
    if (st.st_size > SliceBytes)
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return searchFd(fd.get(), st.st_size, stop);
}

ContentResult ContentMatcher::searchFd(int fd, qint64 fileSize, const std::function<bool()> &stop) const
{
    ContentResult result;
    // Reused by every search on the thread: a search of many small files then allocates nothing.
    // Neither is filled beforehand (QByteArray::resize leaves the bytes it adds as they are): a
    // search of a few small files on a new thread touches only the pages it reads into.
    thread_local const std::unique_ptr<char[]> raw(new char[std::size_t(SliceBytes)]);
    thread_local QByteArray text;
    // Whether the file was read up to the size it had when opened: it takes no further read to
    // find its end, and most files are searched in one read. (A size of 0 says nothing: files
    // of /proc have it.)
    const auto readToSize = [&](qsizetype more) { return fileSize > 0 && result.bytesRead + more >= fileSize; };
    // Reads the next slice into `into`; its length, 0 at the end, -1 on an error.
    const auto readSlice = [&](char *into, qsizetype want) -> qsizetype {
        qsizetype got = 0;
        while (got < want && !readToSize(got)) {
            const ssize_t n = ::read(fd, into + got, std::size_t(want - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result.error = errno;
                return -1;
            }
            if (n == 0)
                break;
            got += n;
            // The first slice needs the whole probe; later ones take what the read gave.
            if (got >= BinaryProbeBytes || result.bytesRead > 0)
                break;
        }
        result.bytesRead += got;
        return got;
    };

    qsizetype length = readSlice(raw.get(), SliceBytes);
    if (length < 0) {
        result.status = ContentResult::Unreadable;
        return result;
    }
    qsizetype skip = 0;
    const std::optional<Encoding> encoding = encodingOf(raw.get(), length, length < BinaryProbeBytes, m_criterion, skip);
    if (!encoding) {
        result.status = ContentResult::Skipped;
        return result;
    }
    Decoder decoder(*encoding);
    // Appends the next slice to `text` after its first `at` bytes: its length, as readSlice's.
    // UTF-8 needs no decoding and is read straight in.
    const auto appendSlice = [&](qsizetype at) -> qsizetype {
        if (*encoding != Encoding::Utf8) {
            const qsizetype got = readSlice(raw.get(), SliceBytes);
            if (got > 0)
                decoder.append(text, at, raw.get(), got);
            return got;
        }
        text.resize(at + SliceBytes);
        const qsizetype got = readSlice(text.data() + at, SliceBytes);
        text.resize(at + std::max<qsizetype>(got, 0));
        return got;
    };
    qsizetype carried = 0;     // bytes of `text` left from the slices before: part of one line
    qint64 lineNumber = 1;     // of text[0]
    bool startsLine = true;    // text[0] begins a line (not the middle of a long one)
    decoder.append(text, 0, raw.get() + skip, length - skip);
    try {
        for (;;) {
            const bool atEnd = length == 0;
            const qsizetype size = text.size();
            const void *lastBreak = atEnd ? nullptr : ::memrchr(text.data() + carried, '\n', std::size_t(size - carried));
            // What to search now: the complete lines, everything at the end of the file, or a
            // piece of a line grown too long to wait for its end.
            qsizetype searched = atEnd ? size : lastBreak ? static_cast<const char *>(lastBreak) - text.data() + 1 : 0;
            const bool piece = searched == 0 && size > MaxLineBytes;
            if (piece)
                searched = size;
            if (searched > 0) {
                if (const std::optional<Hit> hit = find(text.data(), searched, startsLine, !piece)) {
                    const qsizetype lineEnd = [&] {
                        const void *nl = std::memchr(text.data() + hit->matchStart, '\n', std::size_t(searched - hit->matchStart));
                        return nl ? static_cast<const char *>(nl) - text.data() : searched;
                    }();
                    result.status = ContentResult::Matched;
                    if (m_lineNumbers)
                        result.lineNumber = lineNumber + countLineBreaks(text.data(), hit->lineStart);
                    const bool cutBefore = hit->lineStart == 0 && !startsLine;
                    result.line = shownLine(text.data() + hit->lineStart, lineEnd - hit->lineStart,
                                            hit->matchStart - hit->lineStart, cutBefore, piece && lineEnd == searched);
                    return result;
                }
            }
            if (atEnd)
                break;
            if (stop && stop()) {
                result.status = ContentResult::Cancelled;
                return result;
            }
            // A file read to its size, its lines all searched, is done: most files end here, in
            // one read, their line breaks never counted.
            if (readToSize(0) && searched == size)
                break;
            if (searched > 0) {
                if (m_lineNumbers)
                    lineNumber += countLineBreaks(text.data(), searched);
                // A piece keeps its last bytes, so a match across its end is found in the next.
                const qsizetype keep = piece ? PieceOverlap : size - searched;
                std::memmove(text.data(), text.data() + size - keep, std::size_t(keep));
                text.resize(keep);
                startsLine = !piece;
            }
            carried = text.size();
            length = appendSlice(carried);
            if (length < 0) {
                result.status = ContentResult::Unreadable;
                return result;
            }
        }
    } catch (const MatchFailure &) {
        // The expression gave up on this file (its backtracking limit): it was not searched.
        result.status = ContentResult::Unreadable;
        result.error = 0;
        return result;
    }
    result.status = ContentResult::NoMatch;
    return result;
}

} // namespace brindle
