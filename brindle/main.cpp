// Brindle: find files by name and date, then delete, rename, copy or move them.
#include "brindle/logic/command_line.h"
#include "brindle/logic/list_command.h"
#include "brindle/logic/saved_search.h"
#include "platform/blocking_call.h"
#include "brindle/forms/main_form.h"
#include "brindle/widgets/program_icons.h"

#include "platform/widgets/application.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/help.h"

#include "platform/time/date_time.h"

#include <QDate>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

void print(std::FILE *stream, const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
}

// The folders named on the command line, each named on standard error when it is skipped.
brindle::StartFolders startFolders(const QList<QByteArray> &names)
{
    const brindle::StartFolders start = brindle::resolveStartFolders(platform::workerPool(), names, brindle::currentDirectory());
    for (const QByteArray &name : start.rejected)
        print(stderr, brindle::notAFolderMessage(name));
    for (const QByteArray &name : start.unanswered)
        print(stderr, brindle::noAnswerMessage(name));
    return start;
}

// The saved search `file`, read off this thread for as long as the start waits for folders; the
// message when it does not read or its file system does not answer.
brindle::Parsed<brindle::SavedSearch> savedSearch(const QByteArray &file)
{
    const QString name = QFile::decodeName(file);
    platform::BlockingCall<brindle::Parsed<brindle::SavedSearch>> read(
        platform::workerPool(), file, [name] { return brindle::readSavedSearchFile(name); });
    if (!read.waitFor(brindle::StartFolderAnswerWithin))
        return {std::nullopt, QStringLiteral("Cannot open the search %1: its file system does not answer").arg(name)};
    return read.take();
}

// `Brindle --list` without --search: no application object, no display, no settings.
int listFiles(const brindle::ListOptions &options)
{
    const brindle::StartFolders start = startFolders(options.folders);
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const brindle::ListOutput output{[](const QByteArray &text) { print(stdout, text); },
                                     [](const QByteArray &text) {
                                         std::fflush(stdout);
                                         print(stderr, text);
                                     }};
    const int today = int(platform::fromQDate(QDate::currentDate()).value_or(0));
    const int status = brindle::runList(options, start.folders, today, output);
    std::fflush(stdout);
    const bool skipped = !start.rejected.isEmpty() || !start.unanswered.isEmpty();
    return skipped ? brindle::ListFolderNotRead : status;
}

} // namespace

int main(int argc, char **argv)
{
    // --help, --version and --list answer before the application object, so they need no display.
    const brindle::CommandLine line = brindle::parseCommandLine(brindle::argumentsOf(argc, argv));
    std::optional<brindle::ListOptions> search;
    if (line.list) {
        const brindle::ListParse parse = brindle::parseListArguments(line.listArguments);
        if (parse.options.help) {
            print(stdout, brindle::listHelpText().toLocal8Bit());
            return 0;
        }
        if (!parse.error.isEmpty()) {
            print(stderr, parse.error.toUtf8());
            return brindle::ListUsageError;
        }
        brindle::ListOptions options = parse.options;
        if (!options.savedFile.isEmpty()) {
            const brindle::Parsed<brindle::SavedSearch> saved = savedSearch(options.savedFile);
            if (!saved.value) {
                print(stderr, "Brindle: " + saved.error.toUtf8() + '\n');
                return brindle::ListUsageError;
            }
            brindle::applySavedSearch(options, *saved.value);
        }
        if (!options.search)
            return listFiles(options);
        search = options;
    } else if (line.help || line.version) {
        print(stdout, (line.help ? brindle::helpText() : brindle::versionText()).toLocal8Bit());
        return 0;
    } else if (!line.unknownOptions.isEmpty()) {
        print(stderr, brindle::unknownOptionMessage(line.unknownOptions.first()));
        return 2;
    } else if (line.searchWithoutFile) {
        print(stderr, "Brindle: option '--search' needs a FILE.brindle-search\n"
                      "Try 'Brindle --help' for more information.\n");
        return 2;
    }

    // The toolkit gets the program's name alone: every argument is ours, an option or a folder,
    // so a folder named "-style" or "-reverse" never changes the window or is taken away.
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argv[0], nullptr};
    platform::Application app(toolkitArgc, toolkitArgv);
    const brindle::StartFolders start = startFolders(search ? search->folders : line.names);

    QCoreApplication::setApplicationName(QStringLiteral("Brindle"));
    // The desktop matches the window with its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.brindle.Brindle"));
    // The windows that stand on their own, such as the help window, show the program's icon too.
    QApplication::setWindowIcon(brindle::programIcon());
    platform::setHelpFile(QStringLiteral("Brindle.hlp"));

    TMainForm form(brindle::Services{});
    form.addStartFolders(start.folders);
    form.show();
    if (search) {
        form.setSearch(search->patterns, search->subfolders, search->criteria);
        if (search->filterComparison != int(brindle::DateComparison::All)) {
            brindle::SavedSearch dates = form.currentSearch();
            dates.filterColumn = search->filterColumn;
            dates.filterComparison = search->filterComparison;
            dates.filterDay = search->filterDay;
            form.applySearch(dates);
        }
        QTimer::singleShot(0, &form, [&form] { platform::runGuarded(&form, [&form] { form.SearchButtonClick(); }); });
    } else if (!line.savedSearch.isEmpty()) {
        // Read once the window shows, so that a file that does not read gets the error box over it.
        QTimer::singleShot(0, &form, [&form, file = QFile::decodeName(line.savedSearch)] {
            platform::runGuarded(&form, [&] { form.runSearch(form.readSearchFile(file)); });
        });
    }
    return app.exec();
}
