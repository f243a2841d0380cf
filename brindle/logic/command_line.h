#pragma once

// What the program's command line asks for: `Brindle [OPTION] [FOLDER...]`.

#include "platform/blocking_call.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>

namespace brindle {

struct CommandLine {
    bool help = false;               // -h or --help
    bool version = false;            // --version
    bool list = false;               // --list: the other arguments are its own (list_command.h)
    QList<QByteArray> listArguments;
    QList<QByteArray> unknownOptions; // other arguments starting with "-" before a "--"
    QList<QByteArray> names;         // the remaining arguments, as given: folders to search
    // The saved search to open and run: the FILE of "--search FILE", or the first name ending
    // in ".brindle-search" (which is then no folder).
    QByteArray savedSearch;
    bool searchWithoutFile = false; // "--search" came last, with no FILE
};

// Reads the arguments after the program's name. Options may stand anywhere before a "--";
// after it every argument is a name, even one starting with "-". A lone "-" is a name. With
// "--list" before any "--", every other argument, in order, is one of --list's.
CommandLine parseCommandLine(const QList<QByteArray> &arguments);

// The arguments after the program's name, as bytes.
QList<QByteArray> argumentsOf(int argc, char **argv);

// The texts that --help and --version print, each ending in a newline.
QString helpText();
QString versionText();

// The lines standard error gets for an unknown option (which ends the program) and for a name
// that is not a folder (which is skipped).
QByteArray unknownOptionMessage(const QByteArray &option);
QByteArray notAFolderMessage(const QByteArray &name);
// The line for a name whose file system did not answer (a mount whose server is gone).
QByteArray noAnswerMessage(const QByteArray &name);

struct StartFolders {
    QList<QByteArray> folders; // absolute, without "." or ".." steps or a trailing "/", each once
    QList<QByteArray> rejected; // the names that are not folders, as given, each once
    QList<QByteArray> unanswered; // the names whose file system did not answer in time, each once
};

// How long the program waits at start for the file systems of the folders it was given.
inline constexpr std::chrono::milliseconds StartFolderAnswerWithin{3000};

// The folders `names` stand for, in order: a relative name is taken from `currentDir`; a name
// that is not a folder (missing, a file, unreadable) is rejected. Duplicates are dropped by the
// file system's path equality after the path is made absolute. The names are looked at off this
// thread (through `calls`), all at once; one whose file system has not answered within `answerWithin` is skipped,
// so a dead mount cannot keep the window from opening.
StartFolders resolveStartFolders(const platform::Executor &calls, const QList<QByteArray> &names,
                                 const QByteArray &currentDir,
                                 std::chrono::milliseconds answerWithin = StartFolderAnswerWithin);

// The process's current directory as bytes (empty when it cannot be read).
QByteArray currentDirectory();

} // namespace brindle
