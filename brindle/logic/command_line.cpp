/*
 * Turns the program's arguments into a CommandLine, and the names in it into folders to search.
 * Parsing only sorts text: it never looks at the file system, and a problem such as an unknown
 * option is recorded in a field, not reported. resolveStartFolders does the file system part,
 * sorting names into folders, rejected and unanswered, and the message functions word a line for
 * standard error. Names stay bytes until they are shown, so one that is not valid UTF-8 still
 * reaches the system calls unchanged.
 */
#include "brindle/logic/command_line.h"

#include "platform/blocking_call.h"
#include "platform/fs/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <vector>

namespace brindle {

CommandLine parseCommandLine(const QList<QByteArray> &arguments)
{
    CommandLine line;
    const qsizetype list = arguments.indexOf("--list");
    // Tested before the main loop, so --list wins wherever it stands: "-h --list" leaves help
    // false and hands "-h" on in listArguments. In "-- --list" it is an ordinary name.
    if (list >= 0 && !arguments.first(list).contains("--")) {
        line.list = true;
        line.listArguments = arguments;
        line.listArguments.removeAt(list);
        return line;
    }
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        // Names are tested first, so that after a "--" even "--help" or a second "--" lands here.
        if (optionsEnded || !argument.startsWith('-') || argument == "-") {
            if (line.savedSearch.isEmpty() && argument.endsWith(".brindle-search"))
                line.savedSearch = argument;
            else
                line.names.append(argument);
        } else if (argument == "--search") {
            // Takes the next argument whatever it looks like: "--search --help" opens a file
            // called "--help" and shows no help.
            if (i + 1 < arguments.size())
                line.savedSearch = arguments[++i];
            else
                line.searchWithoutFile = true;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else {
            line.unknownOptions.append(argument);
        }
    }
    return line;
}

QList<QByteArray> argumentsOf(int argc, char **argv)
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}

QString helpText()
{
    return QStringLiteral(
        "Usage: Brindle [FOLDER...]\n"
        "   or: Brindle [--search] FILE.brindle-search\n"
        "   or: Brindle --list [OPTION]... FOLDER...\n"
        "Find files by name pattern and date across folders, then open, delete, rename,\n"
        "copy, move, trash or export them.\n"
        "\n"
        "Each FOLDER is put in the list of directories to search, once, in the order given.\n"
        "A saved search (FILE.brindle-search) fills the Search Spec page and runs.\n"
        "\n"
        "Options:\n"
        "      --search FILE  open the saved search FILE and run it\n"
        "      --list     search from the command line and print what is found\n"
        "                 (see 'Brindle --list --help')\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n");
}

QString versionText()
{
    return QStringLiteral("Brindle " BRINDLE_VERSION "\n");
}

namespace {

// An argument as a message line shows it: a newline, a terminal's escape or a bidirectional
// mark in a name (a folder handed over by a file manager) cannot break or rewrite the line.
QByteArray shown(const QByteArray &argument)
{
    return platform::displayPath(argument).toUtf8();
}

} // namespace

QByteArray unknownOptionMessage(const QByteArray &option)
{
    return "Brindle: unknown option '" + shown(option) + "'\nTry 'Brindle --help' for more information.\n";
}

QByteArray notAFolderMessage(const QByteArray &name)
{
    return "Brindle: not a folder, skipped: " + shown(name) + '\n';
}

QByteArray noAnswerMessage(const QByteArray &name)
{
    return "Brindle: no answer from its file system, skipped: " + shown(name) + '\n';
}

namespace {

bool isFolder(const QByteArray &path)
{
    // stat follows symbolic links, so a link to a folder counts as one. It can block on a dead
    // mount, so call it only from a worker.
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool holds(const QList<QByteArray> &paths, const QByteArray &path)
{
    for (const QByteArray &p : paths) {
        if (platform::samePath(p, path))
            return true;
    }
    return false;
}

} // namespace

StartFolders resolveStartFolders(const platform::Executor &calls, const QList<QByteArray> &names,
                                 const QByteArray &currentDir, std::chrono::milliseconds answerWithin)
{
    // Every name is looked at on a worker at once, so many dead mounts cost one wait.
    struct Look {
        QByteArray name;
        QByteArray path;
        std::optional<platform::BlockingCall<bool>> isFolder; // none for a name that names no folder
    };
    std::vector<Look> looks;
    looks.reserve(std::size_t(names.size()));
    for (const QByteArray &name : names) {
        // An empty name, one with a NUL byte, or a relative one without a current directory to
        // start from names no folder.
        const bool usable = !name.isEmpty() && !name.contains('\0') && (name.startsWith('/') || !currentDir.isEmpty());
        // From "/home/u", the name "docs/../src" becomes "/home/u/docs/../src" and is then cleaned
        // to "/home/u/src".
        QByteArray absolute = name;
        if (!name.startsWith('/')) {
            absolute = currentDir;
            platform::addSlash(absolute);
            absolute += name;
        }
        Look &look = looks.emplace_back(Look{name, platform::cleanAbsolutePath(absolute), std::nullopt});
        // The task captures its own copy of the path, so it does not depend on the entry in looks.
        if (usable)
            look.isFolder.emplace(calls, look.path, [path = look.path] { return isFolder(path); });
    }
    // One deadline shared by all names, not a wait for each: with 3000 ms, if the first takes
    // 2900, the second has 100 left. The steady clock keeps a change of system time from moving
    // it.
    const auto until = std::chrono::steady_clock::now() + answerWithin;
    StartFolders result;
    for (Look &look : looks) {
        if (look.isFolder && !look.isFolder->waitFor(until - std::chrono::steady_clock::now())) {
            if (!result.unanswered.contains(look.name))
                result.unanswered.append(look.name);
        } else if (look.isFolder && look.isFolder->take()) {
            // Nested rather than joined to the condition above: otherwise a folder given twice
            // would fall through to the rejected names.
            if (!holds(result.folders, look.path))
                result.folders.append(look.path);
        } else if (!result.rejected.contains(look.name)) {
            result.rejected.append(look.name);
        }
    }
    return result;
}

QByteArray currentDirectory()
{
    char buffer[PATH_MAX];
    // On failure the empty result makes resolveStartFolders reject relative names, while absolute
    // ones still work.
    return ::getcwd(buffer, sizeof buffer) ? QByteArray(buffer) : QByteArray();
}

} // namespace brindle
