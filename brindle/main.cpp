// Brindle: find files by name and date, then delete, rename, copy or move them. This file
// answers the command line with Qt Core alone; the window is a module it loads (window_main.h).
#include "brindle/logic/command_line.h"
#include "brindle/logic/list_command.h"
#include "brindle/logic/saved_search.h"
#include "brindle/window_main.h"
#include "platform/blocking_call.h"
#include "platform/time/date_time.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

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

// Loads the window module from the program's own tree (the same place relative to the program
// in the build folder as installed) and runs the window.
int openWindow(char *program, const brindle::WindowStart &start)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QByteArray module = QFile::encodeName(QFileInfo(self).path() + QStringLiteral("/" BRINDLE_WINDOW_MODULE));
    void *const library = ::dlopen(module.constData(), RTLD_NOW | RTLD_LOCAL);
    auto *const windowMain =
        library ? reinterpret_cast<brindle::WindowMain *>(::dlsym(library, brindle::WindowMainSymbol)) : nullptr;
    if (!windowMain) {
        print(stderr, QByteArray("Brindle: cannot load the window: ") + ::dlerror() + '\n');
        return 1;
    }
    return windowMain(program, start);
}

} // namespace

int main(int argc, char **argv)
{
    // --help, --version and --list answer without the window's module, so they need no display.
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

    const brindle::StartFolders start = startFolders(search ? search->folders : line.names);
    return openWindow(argv[0], {start.folders, search, line.savedSearch});
}
