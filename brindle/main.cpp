// Brindle: find files by name and date, then delete, rename, copy or move them.
#include "brindle/logic/command_line.h"
#include "brindle/logic/list_command.h"
#include "brindle/forms/main_form.h"
#include "brindle/widgets/program_icons.h"

#include "platform/widgets/application.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/help.h"

#include "platform/time/date_time.h"

#include <QDate>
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
    const brindle::StartFolders start = brindle::resolveStartFolders(names, brindle::currentDirectory());
    for (const QByteArray &name : start.rejected)
        print(stderr, brindle::notAFolderMessage(name));
    for (const QByteArray &name : start.unanswered)
        print(stderr, brindle::noAnswerMessage(name));
    return start;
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
        if (!parse.options.search)
            return listFiles(parse.options);
        search = parse.options;
    } else if (line.help || line.version) {
        print(stdout, (line.help ? brindle::helpText() : brindle::versionText()).toLocal8Bit());
        return 0;
    } else if (!line.unknownOptions.isEmpty()) {
        print(stderr, brindle::unknownOptionMessage(line.unknownOptions.first()));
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
        QTimer::singleShot(0, &form, [&form] { platform::runGuarded(&form, [&form] { form.SearchButtonClick(); }); });
    }
    return app.exec();
}
