#pragma once

// The window half of Brindle, in a module of its own that the program loads only to open its
// window: the answers it gives on the command line (--help, --version, --list) then load Qt Core
// alone, not the widgets and the display's libraries, whose loading would take most of a short
// run's time.

#include "brindle/logic/list_command.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace brindle {

// What the command line asked the window for.
struct WindowStart {
    QList<QByteArray> folders;         // the folders to list first (resolveStartFolders' own)
    std::optional<ListOptions> search; // --list --search: searched for at once
    QByteArray savedSearch;            // a saved search to open and run once the window shows
};

// Opens the window and runs it to its end; gives the program's exit status. `program` is the
// program's argv[0].
using WindowMain = int(char *program, const WindowStart &start);

// The module's entry point, a WindowMain, by its name.
inline constexpr char WindowMainSymbol[] = "brindleWindowMain";

} // namespace brindle
