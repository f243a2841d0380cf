#pragma once

// `Brindle --list [OPTION]... FOLDER...`: the window's search from the command line, with the
// same walk, patterns and criteria, printing what it finds.

#include "brindle/logic/list_output.h"
#include "brindle/logic/saved_search.h"
#include "brindle/logic/search_criteria.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace brindle {

enum class ListSort { Name, Size, Created, Accessed, Written };

struct ListOptions {
    QList<QByteArray> folders;    // as given
    QByteArray patterns = "*.*";  // the Find field's text
    bool subfolders = true;
    SearchCriteria criteria;
    ListFormat format = ListFormat::Paths;
    bool nulEnded = false;
    std::optional<ListSort> sort;
    bool reverse = false;
    bool search = false; // open the window with these instead of printing
    bool help = false;
    QByteArray savedFile; // --saved: the search comes from this file (applySavedSearch)
    // The window's date condition (a saved search's): file time, comparison, day; "All" by default.
    int filterColumn = -1;
    int filterComparison = int(DateComparison::All);
    int filterDay = 0;
};

// The options as read, or the usage error's message (naming the option) in `error`.
struct ListParse {
    ListOptions options;
    QString error;
};

// Reads the arguments after "--list". Options may stand anywhere before a "--"; after it every
// argument is a folder.
ListParse parseListArguments(const QList<QByteArray> &arguments);

// The options with the search of `saved` in place: its folders before the ones given, its
// patterns, subfolders, date condition and criteria.
void applySavedSearch(ListOptions &options, const SavedSearch &saved);

// The text --list --help prints.
QString listHelpText();

// The exit statuses of --list.
enum ListStatus { ListFound = 0, ListNothingFound = 1, ListUsageError = 2, ListFolderNotRead = 3 };

// Where --list writes: the records, and the messages (already in their visible form).
struct ListOutput {
    std::function<void(const QByteArray &)> out;
    std::function<void(const QByteArray &)> err;
};

// Runs the search of `options` over the folders (already resolved: absolute, each once) and
// prints each file found as it is found, in the walk's order, or all at the end, sorted, with
// --sort. `today` (a day number) resolves the ages. Gives the exit status; a folder that could
// not be read is named once on `err` and makes it ListFolderNotRead.
int runList(const ListOptions &options, const QList<QByteArray> &folders, int today, const ListOutput &output);

} // namespace brindle
