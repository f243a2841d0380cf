#pragma once

// The walk of a confirmed delete, move to the trash, copy or move over its items (the confirmed
// rows, the copy list): the files handed to the file system in runs, the next run chosen while
// one is under way, the rows of files taken away removed in batches, and a question about each
// file that could not be acted upon, which the window asks with its boxes. A file whose call
// completes after the walk gave it up (Cancel, the window's close) still takes its row away
// when the answer comes.

#include "brindle/logic/file_run.h"
#include "brindle/logic/operation_loop.h"
#include "platform/fs/file_operations.h"
#include "platform/fs/found_file.h"
#include "platform/fs/trash.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace brindle {

class ResultModel;

enum class FileAction { Delete, Trash, Copy, Move };

// What one file's call gave: success or why not, and for a trash, where the file went.
struct JobOutcome {
    platform::FileResult result = platform::FileResult::success();
    platform::TrashEntry trashed;

    explicit operator bool() const { return bool(result); }
};

// Where a copy or move goes: the folder as confirmed, opened once (without following links)
// before the walk, and the result of that opening.
struct JobTarget {
    QByteArray path;
    platform::SharedFolder folder;
    platform::FileResult opened = platform::FileResult::success();
};

// The window's part in a job.
struct JobWindow {
    // Item i's file now, or none once its row is gone or no longer selected.
    std::function<std::optional<JobItem>(qsizetype)> itemAt;
    // Whether item i has a file now, as itemAt would tell, without making it: a run chosen
    // before events ran then still stands when they changed none of its items and no row's
    // path. Without it, such a run is chosen again.
    std::function<bool(qsizetype)> chosen = {};
    // Asks about a file that could not be acted upon, for `reason`; true when the user chose Abort.
    std::function<bool(const JobItem &, const platform::FileResult &reason)> askAbort;
    // After each file acted upon, with its row now (-1: none), before that row leaves the list.
    std::function<void(const JobItem &, int row, const JobOutcome &)> done = {};
    // The row of an item without a row id (a copy-list path); by default the first of its path.
    std::function<int(const JobItem &)> rowOfPath = {};
    // After rows left the list once the walk was over: a call it gave up completed after all.
    std::function<void()> lateRowsRemoved = {};
};

class FileJob {
public:
    // A job that runs in `loop`, takes away rows of `model` and acts by `action`; `target` for a
    // copy or move only. Its file calls treat the file systems as `fileSystem` says.
    FileJob(OperationLoop &loop, ResultModel &model, FileAction action, JobWindow window, JobTarget target = {},
            const platform::FileSystemOptions &fileSystem = {});

    // Walks items 0 to count - 1 in order; ends after the last, on a stop, or on Abort.
    void run(qsizetype count);

private:
    struct Late;
    // The row of `item` now, -1 when it has none.
    int rowOf(const JobItem &item) const;
    bool takesRows() const { return m_action != FileAction::Copy; }

    OperationLoop &m_loop;
    ResultModel &m_model;
    FileAction m_action;
    JobWindow m_window;
    JobTarget m_target;
    platform::FileSystemOptions m_fileSystem;
};

} // namespace brindle
