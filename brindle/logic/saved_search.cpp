/*
 * Turns a search into key=value text and back, for saved search files and for the one-line entries
 * of recent searches. savedSearchText writes each value through escapedValue, which leaves no
 * control character in it, so a newline, or a tab in a recent search, can separate the settings.
 * Both readers end in parseLines, which checks each line, insists on the version first and gives
 * every later setting to readSetting. Reading stops at the first problem and returns a message
 * with its line number instead of a search.
 */
#include "brindle/logic/saved_search.h"

#include "platform/fs/paths.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cctype>

namespace brindle {

// The suffix is without its dot.
const QString SavedSearchSuffix = QStringLiteral("brindle-search");

namespace {

// The leading # makes parseLines skip this line. It must hold no tab or newline, as either would
// split it.
const char *const Header = "# Brindle saved search: one key=value a line (see the help document)";

// The position of a word is the value of filterColumn, and the words are part of the file format:
// renaming one makes files already saved unreadable.
const std::array<const char *, DateColumnCount> FilterColumnNames = {"creation", "last-access", "last-write"};
// Indexed by DateComparison, so the words must follow the order of its values.
const std::array<const char *, int(DateComparison::Count)> ComparisonNames = {"all", "<", ">", "<=", ">=", "="};

// The length of the valid UTF-8 sequence at `p` (of `n` bytes left), or 0: no overlong forms,
// no surrogates, nothing above U+10FFFF.
qsizetype utf8SequenceLength(const unsigned char *p, qsizetype n)
{
    // Reads a byte at once, so callers must have at least one left.
    const unsigned char c = p[0];
    qsizetype length = 0;
    char32_t code = 0;
    if (c < 0x80)
        return 1;
    // C0 and C1 are left out because they could only begin overlong two-byte forms; the check
    // further down therefore looks at lengths 3 and 4 alone.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        code = (code << 6) | (p[i] & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

QByteArray hexEscape(unsigned char c)
{
    // Byte 0x0A becomes \x0A. Only the digits are put in upper case; the x must stay small, since
    // unescapedValue accepts no other.
    return "\\x" + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
}

const char *boolText(bool value)
{
    return value ? "yes" : "no";
}

QByteArray dayValue(int day)
{
    return dayText(day).toUtf8();
}

} // namespace

QByteArray escapedValue(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned char c = data[i];
        // The backslash itself is doubled, so a name that really contains \x41 does not come back
        // as A.
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            out += hexEscape(c);
            ++i;
        } else if (const qsizetype length = utf8SequenceLength(data + i, bytes.size() - i)) {
            // A valid character is copied whole, which keeps names in any script readable in the
            // file.
            out.append(bytes.constData() + i, length);
            i += length;
        } else {
            // A byte that belongs to no valid sequence is escaped alone, and the scan resumes at
            // the next one. File names may hold such bytes, and this way they survive although the
            // file stays UTF-8.
            out += hexEscape(c);
            ++i;
        }
    }
    return out;
}

std::optional<QByteArray> unescapedValue(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        // mid returns fewer bytes near the end of the text, so a cut-off escape such as \x4 fails
        // the size test instead of reading past the end.
        const QByteArray hex = text.mid(i + 2, 2);
        if (text.mid(i + 1, 1) != "x" || hex.size() != 2 || !std::isxdigit(uchar(hex[0])) || !std::isxdigit(uchar(hex[1])))
            return std::nullopt;
        out += char(hex.toInt(nullptr, 16));
        // Skips x and both digits; the loop's own step passes the backslash.
        i += 3;
    }
    return out;
}

QByteArray savedSearchText(const SavedSearch &search)
{
    QByteArray text;
    const auto line = [&text](const char *key, const QByteArray &value) {
        text += key;
        text += '=';
        text += escapedValue(value);
        text += '\n';
    };
    // The version has to be the first setting, because parseLines refuses any other before it. The
    // header may precede it as a comment.
    text += Header;
    text += '\n';
    line("version", QByteArray::number(SavedSearchVersion));
    line("patterns", search.patterns);
    for (const QByteArray &folder : search.folders)
        line("folder", folder);
    line("include-subfolders", boolText(search.includeSubfolders));
    line("page-pause", boolText(search.pagePause));
    // An index outside the table is written as none, which reads back as -1.
    line("date-file-time", search.filterColumn >= 0 && search.filterColumn < DateColumnCount
                               ? FilterColumnNames[std::size_t(search.filterColumn)] : "none");
    line("date-comparison", search.filterComparison >= 0 && search.filterComparison < int(DateComparison::Count)
                                ? ComparisonNames[std::size_t(search.filterComparison)] : "none");
    line("date", dayValue(search.filterDay));
    const SearchCriteria &c = search.criteria;
    // Limits that are not set get no line at all, and the reader then leaves them unset.
    if (c.minSize)
        line("min-size", sizeText(*c.minSize).toUtf8());
    if (c.maxSize)
        line("max-size", sizeText(*c.maxSize).toUtf8());
    for (int column = 0; column < DateColumnCount; ++column) {
        const FileTimeBounds &bounds = c.times[std::size_t(column)];
        const QByteArray name = FileTimeOptionNames[std::size_t(column)];
        if (bounds.fromDay)
            line(name + "-from", dayValue(*bounds.fromDay));
        if (bounds.toDay)
            line(name + "-to", dayValue(*bounds.toDay));
        if (bounds.withinDays)
            line(name + "-within-days", QByteArray::number(*bounds.withinDays));
        if (bounds.olderThanDays)
            line(name + "-older-than-days", QByteArray::number(*bounds.olderThanDays));
    }
    for (const QByteArray &exclusion : c.exclusions)
        line("exclude", exclusion);
    line("enter-hidden-folders", boolText(c.enterHidden));
    line("one-file-system", boolText(c.oneFileSystem));
    // The options mean nothing without a text to look for, so they are left out with it.
    if (c.content.isActive()) {
        line("containing", c.content.text.toUtf8());
        line("containing-regex", boolText(c.content.regex));
        line("containing-case", boolText(c.content.caseSensitive));
        line("containing-latin1", boolText(c.content.latin1));
        line("containing-binary-files", boolText(c.content.binary));
    }
    return text;
}

namespace {

// Reads one key's value into the search; the message when the value does not read, or when the
// key is unknown.
QString readSetting(SavedSearch &search, const QByteArray &key, const QByteArray &value)
{
    // For settings that are text. Patterns, folders and exclusions use the raw bytes of value,
    // which need not be UTF-8 once unescaped.
    const QString text = QString::fromUtf8(value);
    // Like the other two helpers, returns an empty string for success and leaves the target alone
    // on failure.
    const auto readBool = [&](bool &target) {
        if (value != "yes" && value != "no")
            return QStringLiteral("%1 must be yes or no, not '%2'").arg(QString::fromUtf8(key), platform::displayPath(value));
        target = value == "yes";
        return QString();
    };
    // Works for plain and optional targets alike; the parser supplies both the value and the
    // message.
    const auto readParsed = [&](auto &target, auto parse) {
        auto parsed = parse(text);
        if (!parsed.value)
            return parsed.error;
        target = *parsed.value;
        return QString();
    };
    // Stores the position of the word in the table, or -1 for none: with ComparisonNames, "<"
    // gives 1.
    const auto named = [&](const auto &names, int &target) {
        const auto found = std::find_if(names.begin(), names.end(), [&](const char *n) { return value == n; });
        if (found == names.end() && value != "none") {
            QStringList choices;
            for (const char *n : names)
                choices << QString::fromLatin1(n);
            return QStringLiteral("%1 must be one of %2, none, not '%3'")
                .arg(QString::fromUtf8(key), choices.join(QStringLiteral(", ")), platform::displayPath(value));
        }
        target = found == names.end() ? -1 : int(found - names.begin());
        return QString();
    };

    SearchCriteria &c = search.criteria;
    if (key == "patterns") {
        // A value that splits into no pattern is refused here, so an empty search.patterns at the
        // end of parseLines can only mean that the line was absent.
        if (NamePatterns::split(value).isEmpty())
            return QStringLiteral("no pattern in '%1'").arg(platform::displayPath(value));
        search.patterns = value;
        return {};
    }
    if (key == "folder") {
        // The value is already unescaped, so \x00 in the file arrives as a NUL byte, which no path
        // can contain.
        if (!value.startsWith('/') || value.contains('\0'))
            return QStringLiteral("a folder must be an absolute path, not '%1'").arg(platform::displayPath(value));
        // Each folder line adds one, in file order; most other keys overwrite what an earlier line
        // set.
        search.folders.append(platform::cleanAbsolutePath(value));
        return {};
    }
    if (key == "include-subfolders")
        return readBool(search.includeSubfolders);
    if (key == "page-pause")
        return readBool(search.pagePause);
    if (key == "date-file-time")
        return named(FilterColumnNames, search.filterColumn);
    if (key == "date-comparison")
        return named(ComparisonNames, search.filterComparison);
    if (key == "date")
        return readParsed(search.filterDay, parseDay);
    if (key == "min-size")
        return readParsed(c.minSize, parseSize);
    if (key == "containing") {
        // The text is judged with the options read so far; those that follow it are covered by the
        // check parseLines makes after every setting.
        c.content.text = text;
        return contentProblem(c.content).value_or(QString());
    }
    if (key == "containing-regex")
        return readBool(c.content.regex);
    if (key == "containing-case")
        return readBool(c.content.caseSensitive);
    if (key == "containing-latin1")
        return readBool(c.content.latin1);
    if (key == "containing-binary-files")
        return readBool(c.content.binary);
    if (key == "max-size")
        return readParsed(c.maxSize, parseSize);
    for (int column = 0; column < DateColumnCount; ++column) {
        FileTimeBounds &bounds = c.times[std::size_t(column)];
        const QByteArray name = FileTimeOptionNames[std::size_t(column)];
        if (key == name + "-from")
            return readParsed(bounds.fromDay, parseDay);
        if (key == name + "-to")
            return readParsed(bounds.toDay, parseDay);
        if (key == name + "-within-days")
            return readParsed(bounds.withinDays, parseDays);
        if (key == name + "-older-than-days")
            return readParsed(bounds.olderThanDays, parseDays);
    }
    if (key == "exclude") {
        const Parsed<QByteArray> exclusion = parseExclusion(value);
        if (!exclusion.value)
            return exclusion.error;
        // A repeated exclusion is accepted but kept once, compared in its parsed form.
        if (!c.exclusions.contains(*exclusion.value))
            c.exclusions.append(*exclusion.value);
        return {};
    }
    if (key == "enter-hidden-folders")
        return readBool(c.enterHidden);
    if (key == "one-file-system")
        return readBool(c.oneFileSystem);
    // A second version line ends up here too, since parseLines handles only the first.
    return QStringLiteral("'%1' is not a setting of a saved search").arg(platform::displayPath(key));
}

Parsed<SavedSearch> failAt(qsizetype line, const QString &message)
{
    // The number goes in first because the message may quote text from the file: a %1 in it would
    // be replaced by a later arg.
    return {std::nullopt, QStringLiteral("Line %1: %2").arg(line).arg(message)};
}

Parsed<SavedSearch> parseLines(const QList<QByteArray> &lines)
{
    SavedSearch search;
    // Emptied so that the end of the function can tell whether a patterns line was read; other
    // settings without a line keep the defaults of SavedSearch.
    search.patterns.clear();
    bool versionRead = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype number = i + 1;
        QByteArray line = lines[i];
        // Accepts files with CR LF line ends. A carriage return that belongs to a value is written
        // as \x0D and is not lost here.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        // Checked before unescaping: the line must be UTF-8 as it stands, while its escapes may
        // still produce other bytes.
        const auto *data = reinterpret_cast<const unsigned char *>(line.constData());
        for (qsizetype at = 0; at < line.size();) {
            const qsizetype length = utf8SequenceLength(data + at, line.size() - at);
            if (length == 0)
                return failAt(number, QStringLiteral("the line is not UTF-8 text"));
            at += length;
        }
        // The first equals sign divides the line, so a value may contain more: date-comparison=<=
        // gives the value <=.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return failAt(number, QStringLiteral("'%1' is not a key=value setting").arg(QString::fromUtf8(line)));
        // Only the key is trimmed. Spaces in the value count, as a name may begin or end with
        // them, so "folder = /a" is refused for not starting with a slash.
        const QByteArray key = line.left(equals).trimmed();
        const std::optional<QByteArray> value = unescapedValue(line.mid(equals + 1));
        if (!value)
            return failAt(number, QStringLiteral("a backslash in the value of %1 is neither \\\\ nor \\xHH")
                                      .arg(QString::fromUtf8(key)));
        if (!versionRead) {
            bool ok = false;
            const int version = value->toInt(&ok);
            if (key != "version" || !ok || version < 1)
                return failAt(number, QStringLiteral("this is not a Brindle saved search (it must begin with version=%1)")
                                          .arg(SavedSearchVersion));
            // A newer format may have settings this code would misread or reject, so it gets a
            // message of its own before any is looked at.
            if (version > SavedSearchVersion)
                return failAt(number, QStringLiteral("this saved search was written by a newer Brindle (format %1; "
                                                     "this one reads format %2 and older)")
                                          .arg(version)
                                          .arg(SavedSearchVersion));
            versionRead = true;
            continue;
        }
        if (const QString problem = readSetting(search, key, *value); !problem.isEmpty())
            return failAt(number, problem);
        // Run after each setting, so that a problem in the criteria is reported at the line that
        // brought it about.
        if (const std::optional<QString> problem = criteriaProblem(search.criteria))
            return failAt(number, *problem);
    }
    // Reached when there are only blank lines and comments, as in an empty file.
    if (!versionRead)
        return failAt(1, QStringLiteral("this is not a Brindle saved search (it must begin with version=%1)")
                             .arg(SavedSearchVersion));
    if (search.patterns.isEmpty())
        search.patterns = "*.*";
    return {search, {}};
}

} // namespace

Parsed<SavedSearch> parseSavedSearch(const QByteArray &text)
{
    return parseLines(text.split('\n'));
}

Parsed<SavedSearch> readSavedSearchFile(const QString &file)
{
    // A saved search is a few lines; anything this large is not one.
    constexpr qint64 largest = 1 << 20;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("Cannot open the search %1: %2").arg(file, in.errorString())};
    // Asks for one byte more than allowed: 1048576 bytes pass, and a 1048577th shows that the file
    // is too large without reading the rest.
    const QByteArray text = in.read(largest + 1);
    if (text.size() > largest)
        return {std::nullopt, QStringLiteral("Cannot open the search %1: it is too large to be a saved search").arg(file)};
    Parsed<SavedSearch> search = parseSavedSearch(text);
    // Puts the file's name before the message from parseLines. Both go in with one arg call, so a
    // percent sign in the name is not taken for a placeholder.
    if (!search.value)
        search.error = QStringLiteral("Cannot open the search %1. %2").arg(file, search.error);
    return search;
}

QString recentSearchText(const SavedSearch &search)
{
    QByteArray text = savedSearchText(search);
    text.chop(1); // the last line's newline
    // A tab within a value has already become \x09, so the tabs put in here are separators only
    // and parseRecentSearch can split at them.
    text.replace('\n', '\t');
    return QString::fromUtf8(text);
}

Parsed<SavedSearch> parseRecentSearch(const QString &text)
{
    // The line number in a message counts the tab-separated pieces, the header comment being the
    // first.
    return parseLines(text.toUtf8().split('\t'));
}

QString recentSearchCaption(const SavedSearch &search)
{
    const QString patterns = QString::fromUtf8(search.patterns);
    if (search.folders.isEmpty())
        return patterns;
    // Three folders with /home/a first read as "*.txt in /home/a and 2 more".
    QString caption = QStringLiteral("%1 in %2").arg(patterns, platform::displayPath(search.folders.first()));
    if (search.folders.size() > 1)
        caption += QStringLiteral(" and %1 more").arg(search.folders.size() - 1);
    return caption;
}

QStringList withSearchedPattern(const QStringList &history, const QString &pattern)
{
    // Patterns that differ only in case count as the same entry, so *.TXT matches an earlier
    // *.txt.
    return withNewest(history, pattern, PatternHistoryLimit, [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    });
}

} // namespace brindle
