/*
 * Turns command-line arguments into checked search options, runs the search they describe and
 * prints or collects the files found. parseListArguments fills a ListParse and stops at the first
 * error; applySavedSearch can then replace its search part with a saved one. runList hands each
 * folder to the walk, which calls back into a ListSink. There a file passes the date condition and
 * the criteria, then the text search if one is set, and ends up in the writer or, for sorting, in
 * a list of kept rows. Text results must be finished before the kept rows are sorted, and the exit
 * status is worked out last.
 */
#include "brindle/logic/list_command.h"

#include "brindle/logic/content_stage.h"
#include "brindle/logic/result_sort.h"
#include "brindle/logic/search_walk.h"
#include "platform/fs/paths.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace brindle {

namespace {

// An option's value as the messages show it.
QString shown(const QByteArray &text)
{
    return platform::displayPath(text);
}

enum class Op { Less, Greater, LessOrEqual, GreaterOrEqual, Equal };

std::optional<Op> parseOp(const QByteArray &text)
{
    // The whole text is compared, so "<" cannot match the start of "<=" and the order of the
    // entries does not matter.
    static const std::pair<const char *, Op> ops[] = {
        {"<", Op::Less}, {">", Op::Greater}, {"<=", Op::LessOrEqual}, {">=", Op::GreaterOrEqual}, {"=", Op::Equal}};
    for (const auto &[name, op] : ops) {
        if (text == name)
            return op;
    }
    return std::nullopt;
}

// Narrows the inclusive bounds [from, to] of a whole-numbered value by "value OP bound".
template <typename T>
void narrow(std::optional<T> &from, std::optional<T> &to, Op op, T bound)
{
    // Takes the first bound as it is and after that only a larger one, so repeated options can
    // tighten the range but not widen it.
    const auto raiseFrom = [&](T v) { from = from ? std::max(*from, v) : v; };
    const auto lowerTo = [&](T v) { to = to ? std::min(*to, v) : v; };
    // The values are whole numbers, so a strict comparison becomes an inclusive one by moving one
    // step. "> 1K" followed by "<= 2K" gives from = 1024 + 1 = 1025 and to = 2048.
    switch (op) {
    case Op::Less: lowerTo(bound - 1); break;
    case Op::LessOrEqual: lowerTo(bound); break;
    case Op::Greater: raiseFrom(bound + 1); break;
    case Op::GreaterOrEqual: raiseFrom(bound); break;
    // Sets both ends. Two different values leave an empty range with its ends crossed: "= 5" then
    // "= 7" gives from = 7 and to = 5, which no value meets.
    case Op::Equal: raiseFrom(bound); lowerTo(bound); break;
    }
}

QString usage(const QString &message)
{
    return QStringLiteral("Brindle: %1\nTry 'Brindle --list --help' for more information.\n").arg(message);
}

} // namespace

// Works in two passes. The loop reads each argument and checks its value on its own; the code
// after it checks what depends on several options together, because options may come in any order.
// A non-empty error in the result means the options are only partly filled in.
ListParse parseListArguments(const QList<QByteArray> &arguments)
{
    ListParse parse;
    ListOptions &o = parse.options;
    SearchCriteria &c = o.criteria;
    // Kept aside until the loop ends, since --on may come before or after the ages it applies to.
    std::optional<int> within, olderThan;
    std::optional<int> onColumn;
    QByteArray searchOption; // the first option a saved search cannot go with
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // This refers to the option itself, so messages still name the option after value() has
        // moved i on to its last value.
        const QByteArray &a = arguments[i];
        // A lone "-" counts as a folder. After "--" everything does, even a name such as "--size"
        // or a second "--".
        if (optionsEnded || !a.startsWith('-') || a == "-") {
            o.folders.append(a);
            continue;
        }
        // The next argument, or the usage error naming the option that wants one.
        const auto value = [&](int count = 1) -> std::optional<QList<QByteArray>> {
            // With three arguments and the option at i = 1, one value fits (1 + 1 < 3) but two do
            // not (1 + 2 >= 3). What follows is taken as the value even if it starts with '-'.
            if (i + count >= arguments.size()) {
                parse.error = usage(QStringLiteral("option '%1' needs %2").arg(shown(a), count == 1 ? QStringLiteral("a value") : QStringLiteral("%1 values").arg(count)));
                return std::nullopt;
            }
            QList<QByteArray> values = arguments.mid(i + 1, count);
            // Leaves i on the last value taken; the loop's own ++i then steps to the next
            // argument.
            i += count;
            return values;
        };
        // Records the message and returns a copy of parse, so a branch can report the error and
        // leave the function in one statement.
        const auto fail = [&](const QString &message) {
            parse.error = usage(QStringLiteral("option '%1': %2").arg(shown(a), message));
            return parse;
        };
        static const QList<QByteArray> searchOptions = {"--name", "--no-subfolders", "--created", "--accessed",
                                                        "--written", "--size", "--within", "--older-than", "--on",
                                                        "--exclude", "--hidden", "--one-file-system", "--containing",
                                                        "--regex", "--case", "--latin1", "--binary-files"};
        // Only options that shape the search are in the list. Those for output, such as --format
        // and --sort, are left out because they may go with --saved.
        if (searchOption.isEmpty() && searchOptions.contains(a))
            searchOption = a;
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "--saved") {
            const auto v = value();
            // An empty result means value() has already written the error, so the caller only has
            // to return.
            if (!v)
                return parse;
            o.savedFile = v->first();
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--name") {
            const auto v = value();
            if (!v)
                return parse;
            // A later --name replaces an earlier one; several patterns belong in one argument.
            o.patterns = v->first();
            if (NamePatterns::split(o.patterns).isEmpty())
                return fail(QStringLiteral("no pattern in '%1'").arg(shown(o.patterns)));
        } else if (a == "--no-subfolders") {
            o.subfolders = false;
        } else if (a == "--created" || a == "--accessed" || a == "--written") {
            const auto v = value(2);
            if (!v)
                return parse;
            const std::optional<Op> op = parseOp(v->at(0));
            if (!op)
                return fail(QStringLiteral("'%1' is not one of < > <= >= =").arg(shown(v->at(0))));
            const Parsed<int> day = parseDay(QString::fromUtf8(v->at(1)));
            if (!day.value)
                return fail(day.error);
            // The index into c.times: 0 for creation, 1 for last access, 2 for last write. The
            // names that --on looks up must keep this same order.
            const int column = a == "--created" ? 0 : a == "--accessed" ? 1 : 2;
            FileTimeBounds &bounds = c.times[std::size_t(column)];
            // Each repetition narrows the same pair of days. "--written >= 2020-01-01 --written <
            // 2020-02-01" leaves 1 to 31 January, both included.
            narrow(bounds.fromDay, bounds.toDay, *op, *day.value);
        } else if (a == "--size") {
            const auto v = value(2);
            if (!v)
                return parse;
            const std::optional<Op> op = parseOp(v->at(0));
            if (!op)
                return fail(QStringLiteral("'%1' is not one of < > <= >= =").arg(shown(v->at(0))));
            const Parsed<qint64> size = parseSize(QString::fromUtf8(v->at(1)));
            if (!size.value)
                return fail(size.error);
            narrow(c.minSize, c.maxSize, *op, *size.value);
            // No size is below zero, so a negative lower bound would exclude nothing. Dropping it
            // also keeps needsDetails from asking for file details on its account.
            if (c.minSize && *c.minSize < 0)
                c.minSize.reset();
        } else if (a == "--within" || a == "--older-than") {
            const auto v = value();
            if (!v)
                return parse;
            const Parsed<int> days = parseDays(QString::fromUtf8(v->first()));
            if (!days.value)
                return fail(days.error);
            (a == "--within" ? within : olderThan) = days.value;
        } else if (a == "--on") {
            const auto v = value();
            if (!v)
                return parse;
            const auto *name = std::find_if(FileTimeOptionNames.begin(), FileTimeOptionNames.end(),
                                            [&](const char *n) { return v->first() == n; });
            if (name == FileTimeOptionNames.end())
                return fail(QStringLiteral("'%1' is not one of created, accessed, written").arg(shown(v->first())));
            // The position of the name found is the column number, so "accessed" gives 1. A later
            // --on replaces an earlier one.
            onColumn = int(name - FileTimeOptionNames.begin());
        } else if (a == "--exclude") {
            const auto v = value();
            if (!v)
                return parse;
            const Parsed<QByteArray> exclusion = parseExclusion(v->first());
            if (!exclusion.value)
                return fail(exclusion.error);
            // A pattern given twice is kept once; the comparison is made on the parsed form, not
            // on the argument as typed.
            if (!c.exclusions.contains(*exclusion.value))
                c.exclusions.append(*exclusion.value);
        } else if (a == "--hidden") {
            c.enterHidden = true;
        } else if (a == "--one-file-system") {
            c.oneFileSystem = true;
        } else if (a == "--containing") {
            const auto v = value();
            if (!v)
                return parse;
            c.content.text = QString::fromUtf8(v->first());
            // Refused here so that an inactive content criterion after the loop can only mean that
            // --containing was not given.
            if (c.content.text.isEmpty())
                return fail(QStringLiteral("the text to look for is empty"));
        } else if (a == "--regex") {
            c.content.regex = true;
        } else if (a == "--case") {
            c.content.caseSensitive = true;
        } else if (a == "--latin1") {
            c.content.latin1 = true;
        } else if (a == "--binary-files") {
            c.content.binary = true;
        } else if (a == "--format") {
            const auto v = value();
            if (!v)
                return parse;
            static const std::pair<const char *, ListFormat> formats[] = {
                {"paths", ListFormat::Paths}, {"tsv", ListFormat::Tsv}, {"csv", ListFormat::Csv}, {"json", ListFormat::Json}};
            const auto *f = std::find_if(std::begin(formats), std::end(formats), [&](const auto &p) { return v->first() == p.first; });
            if (f == std::end(formats))
                return fail(QStringLiteral("'%1' is not one of paths, tsv, csv, json").arg(shown(v->first())));
            o.format = f->second;
        } else if (a == "-0" || a == "--null") {
            o.nulEnded = true;
        } else if (a == "--sort") {
            const auto v = value();
            if (!v)
                return parse;
            static const std::pair<const char *, ListSort> sorts[] = {
                {"name", ListSort::Name}, {"size", ListSort::Size}, {"created", ListSort::Created},
                {"accessed", ListSort::Accessed}, {"written", ListSort::Written}};
            const auto *s = std::find_if(std::begin(sorts), std::end(sorts), [&](const auto &p) { return v->first() == p.first; });
            if (s == std::end(sorts))
                return fail(QStringLiteral("'%1' is not one of name, size, created, accessed, written").arg(shown(v->first())));
            o.sort = s->second;
        } else if (a == "--reverse") {
            o.reverse = true;
        } else if (a == "--search") {
            o.search = true;
        } else {
            parse.error = usage(QStringLiteral("unknown option '%1'").arg(shown(a)));
            return parse;
        }
    }
    // An age without a file time has nothing to be tested against. If both ages were given, the
    // message names --within.
    if ((within || olderThan) && !onColumn) {
        parse.error = usage(QStringLiteral("option '%1' needs '--on created|accessed|written'")
                                .arg(within ? QStringLiteral("--within") : QStringLiteral("--older-than")));
        return parse;
    }
    // Both ages go to the one column chosen by --on. They sit in the same FileTimeBounds as the
    // day range of --created, --accessed or --written, so one file time can have both kinds of
    // test.
    if (onColumn) {
        FileTimeBounds &bounds = c.times[std::size_t(*onColumn)];
        bounds.withinDays = within;
        bounds.olderThanDays = olderThan;
    }
    // Help needs neither a folder nor a consistent search, so the checks below are skipped. An
    // argument the loop rejected has already returned its error.
    if (o.help)
        return parse;
    // The saved search brings its own folders and criteria, so the checks below do not apply and
    // no FOLDER is required.
    if (!o.savedFile.isEmpty()) {
        if (!searchOption.isEmpty())
            parse.error = usage(QStringLiteral("option '%1' cannot go with '--saved': the saved search sets it")
                                    .arg(shown(searchOption)));
        return parse;
    }
    const ContentCriterion &content = c.content;
    // True when a switch such as --case was given without any text. The option named follows the
    // fixed order of the chain below, not the order typed: "--case --regex" reports --regex.
    if (!content.isActive() && content != ContentCriterion{}) {
        const char *option = content.regex ? "--regex" : content.caseSensitive ? "--case" : content.latin1 ? "--latin1" : "--binary-files";
        parse.error = usage(QStringLiteral("option '%1' needs '--containing TEXT'").arg(QLatin1String(option)));
        return parse;
    }
    // Checks the criteria as a whole, which has to wait until every option has been read. The sink
    // relies on this having tried the expression of --regex.
    if (const std::optional<QString> problem = criteriaProblem(c)) {
        parse.error = usage(*problem);
        return parse;
    }
    if (o.folders.isEmpty())
        parse.error = usage(QStringLiteral("--list needs at least one FOLDER"));
    return parse;
}

// Replaces the whole search but leaves format, sorting and line ends as the command line set them.
// Only the folders are joined. Nothing typed is lost, because parseListArguments refuses search
// options next to --saved.
void applySavedSearch(ListOptions &options, const SavedSearch &saved)
{
    options.folders = saved.folders + options.folders;
    options.patterns = saved.patterns;
    options.subfolders = saved.includeSubfolders;
    options.criteria = saved.criteria;
    options.filterColumn = saved.filterColumn;
    options.filterComparison = saved.filterComparison;
    options.filterDay = saved.filterDay;
}

QString listHelpText()
{
    return QStringLiteral(
        "Usage: Brindle --list [OPTION]... FOLDER...\n"
        "   or: Brindle --list --saved FILE [OPTION]... [FOLDER]...\n"
        "Search the FOLDERs by the window's rules and print each file found, as it is found.\n"
        "Nothing is changed; no display is needed and no settings are read or written.\n"
        "\n"
        "  --name PATTERNS        patterns separated by ';' (default *.*), the window's wildcards\n"
        "  --no-subfolders        search only the FOLDERs themselves, not the folders below\n"
        "  --created OP DAY       the local day of the creation time against DAY (YYYY-MM-DD);\n"
        "  --accessed OP DAY        OP is one of < > <= >= =; repeatable, all must hold\n"
        "  --written OP DAY\n"
        "  --within DAYS          the file time of --on in the last DAYS days\n"
        "  --older-than DAYS      the file time of --on more than DAYS days ago\n"
        "  --on created|accessed|written   the file time --within and --older-than test\n"
        "  --size OP SIZE         SIZE in bytes, or with K, M, G (1,024-based); repeatable\n"
        "  --exclude PATTERN      a folder name (wildcards, any depth) or an absolute folder\n"
        "                           path never entered; repeatable\n"
        "  --hidden               enter hidden folders too\n"
        "  --one-file-system      do not enter mount points below a FOLDER\n"
        "  --containing TEXT      only files with a line holding TEXT (case ignored), tested\n"
        "                           after every other criterion; the line is a last field\n"
        "  --regex                TEXT is a regular expression (PCRE2 syntax)\n"
        "  --case                 TEXT keeps its case\n"
        "  --latin1               read files that are not UTF-8 as Latin-1\n"
        "  --binary-files         search files with a NUL byte in their first 8 KB too\n"
        "  --format FORMAT        paths (default), tsv, csv or json\n"
        "  -0, --null             end each path with NUL instead of a newline (paths)\n"
        "  --sort KEY             name, size, created, accessed or written (holds every row)\n"
        "  --reverse              the other way round\n"
        "  --search               open the window with these folders and criteria and search\n"
        "  --saved FILE           the search of the saved search FILE (.brindle-search): its\n"
        "                           folders, patterns, date condition and criteria; FOLDERs\n"
        "                           are searched too; no other search option goes with it\n"
        "  -h, --help             show this help and exit\n"
        "\n"
        "Exit status: 0 when a file was found, 1 when none, 2 on a usage error, 3 when a\n"
        "folder or a file searched for TEXT could not be read (the files found are still\n"
        "printed).\n");
}

namespace {

// The walk's sink for --list: the window's tests on each file, then printed or kept.
struct ListSink : SearchWalkSink {
    // Keeps references to the options and the output, so both must outlive the sink. The receivers
    // below capture this, so the sink must stay where it was built and not be copied or moved.
    ListSink(const ListOptions &chosen, int today, const ListOutput &printer)
        : options(chosen), output(printer), match(std::make_shared<CriteriaMatch>(chosen.criteria, today)),
          writer(chosen.format, chosen.nulEnded, printer.out)
    {
        // Without a text to look for there is no content stage, and fileFound lists the files
        // directly.
        if (!options.criteria.content.isActive())
            return;
        ContentStage::Receiver receiver;
        // Reached only by files that passed the other tests in fileFound. The matching line and
        // its number go along as the record's last field.
        receiver.matched = [this](ContentStage::File &&file, ContentResult &&result) {
            list({file.directory + file.entry.name, file.entry.size, file.dates, RowMatch{result.line, result.lineNumber}});
            return true;
        };
        receiver.notRead = [this](const ContentStage::File &file, int error) {
            // An error of 0 means that no system call failed but the expression could not be
            // carried through on this file, so strerror would have nothing useful to say.
            this->message("Brindle: cannot read " + platform::displayPath(file.directory + file.entry.name).toUtf8() + ": "
                           + (error ? std::strerror(error) : "the expression gave up on it") + '\n');
        };
        // parseListArguments checked that the criterion compiles. A list of paths shows no line.
        const bool lineNumbers = options.format != ListFormat::Paths;
        content.emplace(platform::workerPool(), ContentMatcher::compile(options.criteria.content, lineNumbers).matcher,
                        std::move(receiver), needsDetails(options));
    }

    // A list of paths alone, of files tested by nothing but their names and their text, reads no
    // file's details.
    static bool needsDetails(const ListOptions &options)
    {
        // Must cover everything that reads a size or a date: the other formats print them, sorting
        // keeps them, and the date condition and bounds test them. "--containing abc" alone gives
        // false; adding "--size > 1K" sets minSize and gives true. A new test on size or dates has
        // to be added here too.
        const SearchCriteria &c = options.criteria;
        return options.format != ListFormat::Paths || options.sort
               || options.filterComparison != int(DateComparison::All) || c.minSize || c.maxSize
               || std::any_of(c.times.begin(), c.times.end(), [](const FileTimeBounds &t) { return t.isActive(); });
    }

    bool shouldStop() override { return false; }
    QByteArray pattern() override { return options.patterns; }
    void enteringDirectory(const QByteArray &) override {}
    std::shared_ptr<const CriteriaMatch> criteria() override { return match; }
    bool wantsDetails() override { return needsDetails(options); }
    platform::Executor blockingCalls() override { return platform::workerPool(); }
    bool outlivesWalk() override { return false; }
    void folderNotRead(const QByteArray &path, int error) override
    {
        QByteArray folder = path;
        // Drops the final slash so that "/a/b/" and "/a/b" count as one folder, while the root "/"
        // keeps its only character.
        if (folder.size() > 1 && folder.endsWith('/'))
            folder.chop(1);
        // runList passes the same folder to findFiles and then to findDirs, so a failure may be
        // reported more than once; only the first is printed.
        if (notRead.contains(folder))
            return;
        notRead.insert(folder);
        message("Brindle: cannot read " + platform::displayPath(folder).toUtf8() + ": " + std::strerror(error) + '\n');
    }
    bool fileFound(const QByteArray &directory, const platform::DirEntry &entry, const FileDates &dates) override
    {
        // The tests that need no file contents come first, so only files that pass them are opened
        // for the text search. A rejected file returns true just as a listed one does, so the walk
        // goes on.
        if (!passesDateFilter(dates, options.filterColumn, options.filterComparison, options.filterDay)
            || !match->fileMatches(entry.size, dates))
            return true;
        // Not counted here: the file counts as found only when the receiver reports a match and
        // calls list().
        if (content)
            return content->add({directory, entry, dates});
        if (options.sort) {
            list({directory + entry.name, entry.size, dates, std::nullopt});
        } else {
            ++found;
            writer.add(directory, entry.name, entry.size, dates); // the path not made on its own
        }
        return true;
    }

    // Takes complete rows from the content receiver and from sorted searches. The row is moved
    // into kept only when sorting; otherwise it is written at once and not stored.
    void list(ListedFile &&file)
    {
        ++found;
        if (options.sort)
            kept.push_back(std::move(file));
        else
            writer.add(file);
    }

    // A message on standard error, after the rows found before it.
    void message(const QByteArray &text)
    {
        writer.flush();
        output.err(text);
    }

    // The kept rows in the order --sort and --reverse ask for.
    std::vector<std::size_t> sortedOrder() const
    {
        // Sorts positions in kept rather than the rows themselves, which stay where they are. Call
        // it only when options.sort is set, as it is read without a check.
        std::vector<std::size_t> order(kept.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        if (*options.sort == ListSort::Size) {
            // Stable, and reversed by swapping the comparison, so files of equal size stay in the
            // order found either way. Sizes 5, 9, 5 give positions 0, 2, 1, and with --reverse 1,
            // 0, 2.
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return options.reverse ? kept[a].size > kept[b].size : kept[a].size < kept[b].size;
            });
            return order;
        }
        // The window's sort works on ResultRow, so the path and dates are copied into that form.
        // The rows keep the order of kept, which makes the positions returned valid for both.
        std::vector<ResultRow> rows;
        rows.reserve(kept.size());
        for (const ListedFile &file : kept)
            rows.push_back({0, file.path, file.dates});
        // Indexed by the value of ListSort, so it must follow that enum's order: Created is 2 and
        // picks Creation. The second entry only fills the place of Size, which has returned above.
        static constexpr ResultColumn columns[] = {ResultColumn::Name, ResultColumn::Name, ResultColumn::Creation,
                                                   ResultColumn::LastAccess, ResultColumn::LastWrite};
        // The qualifier is needed because this member function hides the namespace's function of
        // the same name.
        const std::vector<int> sorted = brindle::sortedOrder(
            rows, SortOrder{columns[int(*options.sort)], options.reverse}, makeNameCollator());
        return {sorted.begin(), sorted.end()};
    }

    const ListOptions &options;
    const ListOutput &output;
    std::shared_ptr<const CriteriaMatch> match;
    ListWriter writer;
    // Folders already reported, without their final slash. If it is not empty at the end, the exit
    // status is ListFolderNotRead.
    QSet<QByteArray> notRead;
    // Filled only with --sort; it holds every row until the search is over.
    std::vector<ListedFile> kept;
    qint64 found = 0;
    // Declared last so that it is destroyed first, while the writer and the rows its receivers use
    // still exist.
    std::optional<ContentStage> content; // in a search for text
};

} // namespace

// The order of the steps matters: header, walk, end of the text search, sorted rows, last flush,
// status.
int runList(const ListOptions &options, const QList<QByteArray> &folders, int today, const ListOutput &output)
{
    ListSink sink(options, today, output);
    sink.writer.header(options.criteria.content.isActive());
    // Each path is a copy because addSlash changes it. The sink builds full paths as directory +
    // name and relies on that slash.
    for (QByteArray path : folders) {
        platform::addSlash(path);
        findFiles(path, sink);
        if (options.subfolders)
            findDirs(path, sink);
    }
    if (sink.content) {
        // Waits for the text results still to come. Sorting or reading the counts before this
        // could miss matches.
        sink.content->finish();
        if (const qint64 count = sink.content->notReadCount())
            sink.message("Brindle: " + QByteArray::number(count) + (count == 1 ? " file" : " files") + " could not be read\n");
    }
    if (options.sort) {
        for (const std::size_t i : sink.sortedOrder())
            sink.writer.add(sink.kept[i]);
    }
    sink.writer.flush();
    // Something unread outranks the result: a search that printed ten files but could not read one
    // folder still gives 3, not 0. Unread folders are in notRead, while files that failed in the
    // text search are counted by the content stage.
    if (!sink.notRead.isEmpty() || (sink.content && sink.content->notReadCount() > 0))
        return ListFolderNotRead;
    return sink.found > 0 ? ListFound : ListNothingFound;
}

} // namespace brindle
