#include "brindle/logic/file_job.h"

#include "brindle/logic/file_commands.h"
#include "brindle/logic/result_model.h"
#include "brindle/logic/row_remover.h"

#include <QCoreApplication>
#include <QPointer>

#include <mutex>

namespace brindle {

namespace {

// The call made for one file, off the interface thread.
JobOutcome act(FileAction action, const platform::CallExecutor &calls, platform::FoundFolders &sources,
               const JobItem &item, qsizetype sameFolderAhead, const JobTarget &target,
               const platform::SliceCallback &goOn, const platform::FileSystemOptions &fileSystem)
{
    JobOutcome outcome;
    const bool transfer = action == FileAction::Copy || action == FileAction::Move;
    if (transfer) {
        // The target's folder may be on another mount.
        calls.entering(transferTarget(target.path, item.path));
        if (!target.opened) {
            outcome.result = target.opened;
            return outcome;
        }
    }
    // Each file is reached in its folder as found, and acted upon only while it is the file found.
    // The executor sees the file reached within the call, where a mount may stop answering.
    calls.entering(item.path);
    const platform::FoundFile file = sources.open(item.path, item.identity, sameFolderAhead);
    switch (action) {
    case FileAction::Delete:
        outcome.result = platform::deleteFile(file, fileSystem);
        break;
    case FileAction::Trash:
        outcome.result = platform::moveToTrash(file, &outcome.trashed);
        break;
    case FileAction::Copy:
        outcome.result = platform::copyFile(file, target.folder->get(), fileNamePart(item.path), goOn, fileSystem);
        break;
    case FileAction::Move:
        outcome.result = platform::moveFile(file, target.folder->get(), fileNamePart(item.path), goOn, fileSystem);
        break;
    }
    return outcome;
}

} // namespace

// The answer of a call that returns after its run's results were taken. At most one call does:
// the one under way when the wait was given up, since no call begins after that.
struct FileJob::Late {
    std::mutex mutex;
    std::optional<std::size_t> collectedAt; // how many results the walk took, once it took them
    std::size_t returned = 0;               // calls returned before then
    std::optional<JobOutcome> last;         // the last of those calls' outcome
    // For the answer that comes later still, on the interface thread.
    FileAction action;
    QPointer<ResultModel> model;
    std::function<void()> rowsRemoved;

    // On the worker, as each call returns.
    void answer(std::size_t index, const JobItem &item, const JobOutcome &outcome, const std::shared_ptr<Late> &self)
    {
        const std::lock_guard lock(mutex);
        if (!collectedAt) {
            returned = index + 1;
            last = outcome;
            return;
        }
        if (!outcome || action == FileAction::Copy)
            return;
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [self, item] { self->removeRow(item); }, Qt::QueuedConnection);
    }

    // On the interface thread once the walk has its `taken` results: the outcome of the call
    // that returned between then and now, if one did.
    std::optional<JobOutcome> collect(std::size_t taken)
    {
        const std::lock_guard lock(mutex);
        collectedAt = taken;
        return returned == taken + 1 ? last : std::nullopt;
    }

    void removeRow(const JobItem &item)
    {
        if (!model)
            return; // the window has gone
        const int row = item.rowId ? model->rowOfId(item.rowId, item.rowHint) : model->rowOfPath(item.path);
        if (row < 0)
            return;
        model->removeRows(row, 1);
        if (rowsRemoved)
            rowsRemoved();
    }
};

FileJob::FileJob(OperationLoop &loop, ResultModel &model, FileAction action, JobWindow window, JobTarget target,
                 const platform::FileSystemOptions &fileSystem)
    : m_loop(loop), m_model(model), m_action(action), m_window(std::move(window)), m_target(std::move(target)),
      m_fileSystem(fileSystem)
{
}

int FileJob::rowOf(const JobItem &item) const
{
    if (item.rowId)
        return m_model.rowOfId(item.rowId, item.rowHint);
    return m_window.rowOfPath ? m_window.rowOfPath(item) : m_model.rowOfPath(item.path);
}

void FileJob::run(qsizetype count)
{
    // The files go to the file system in runs, each in one hand-over; a run ends before events
    // run, so every file it takes is one still there (and still selected) when it goes. While
    // one run is under way the rows of the files gone before leave the list, the window is
    // painted (events the worker waits for then have less to do), and more files are chosen
    // ahead. What was chosen stands as long as no events ran meanwhile, or they changed
    // none of its items (the rows are still there and selected, or still not) and no row's
    // path; a run cut short when events were due leaves the rest of its files chosen.
    // The calls run off this thread, which pumps and polls Cancel while it waits, so a file
    // system that does not answer never freezes the window. Once the wait was given up (Cancel,
    // or the window closing) the call under way stops at its next slice: an abandoned copy
    // leaves an old target as it was and no temporary file, an abandoned move its source. A
    // call given up between that last look and its end still completes, and its row then goes.
    m_loop.setPumpInterval(RunInterval);
    RowRemover removed(m_model);
    const auto sources = std::make_shared<platform::FoundFolders>(m_fileSystem);
    ChosenFiles chosen;
    int chosenPumps = m_loop.pumpCount(); // the events run when it last stood
    quint64 chosenLayout = m_model.layoutVersion(); // the model's layout then, with the walk's own removals since
    const auto standsNow = [&] {
        chosenPumps = m_loop.pumpCount();
        chosenLayout = m_model.layoutVersion();
    };
    const auto stands = [&] {
        return m_loop.pumpCount() == chosenPumps
               || (m_window.chosen && m_model.layoutVersion() == chosenLayout && chosen.stillChosen(m_window.chosen));
    };
    // Removes the rows due to go; the walk's own removal leaves what was chosen standing.
    const auto removeDueRows = [&] {
        const bool unchanged = m_model.layoutVersion() == chosenLayout;
        removed.flushIfDue();
        if (unchanged)
            chosenLayout = m_model.layoutVersion();
    };
    const OnClose onClose = m_action == FileAction::Copy || m_action == FileAction::Move ? OnClose::TidyUp
                                                                                       : OnClose::Drop;
    while (chosen.begin < count) {
        if (m_loop.shouldStop())
            return;
        if (!stands())
            chosen.restart();
        if (chosen.files.empty())
            chosen.chooseMore(count, RunLength, m_window.itemAt);
        standsNow();
        if (chosen.files.empty())
            return; // no item left has a file
        // Shared with the worker's calls, which read its files while this thread reads them too.
        const auto run = std::make_shared<const FileRun>(chosen.first(RunLength));
        auto late = std::make_shared<Late>();
        late->action = m_action;
        late->model = &m_model;
        late->rowsRemoved = m_window.lateRowsRemoved;
        std::vector<JobOutcome> results = m_loop.awaitRun(
            run->paths(),
            [action = m_action, calls = m_loop.calls(), run, target = m_target, fileSystem = m_fileSystem, sources,
             late](std::size_t i, const platform::SliceCallback &goOn) {
                // Events ran before the run: no file is checked by what was read before them.
                if (i == 0)
                    sources->pause();
                const JobItem &item = run->files[i];
                JobOutcome outcome = act(action, *calls, *sources, item, run->sameFolderAhead[i], target, goOn, fileSystem);
                late->answer(i, item, outcome, late);
                return outcome;
            },
            removeDueRows,
            [&] {
                removeDueRows();
                m_loop.paintPending();
                if (qsizetype(chosen.files.size()) < 2 * RunLength)
                    chosen.chooseMore(count, RunLength, m_window.itemAt);
            },
            onClose);
        if (std::optional<JobOutcome> missed = late->collect(results.size()))
            results.push_back(std::move(*missed));
        chosen.drop(qsizetype(results.size()));
        const bool cutShort = results.size() < run->files.size();
        for (std::size_t i = 0; i < results.size(); ++i) {
            const JobItem &item = run->files[i];
            if (results[i]) {
                const int row = takesRows() ? rowOf(item) : -1; // events ran while it waited
                if (m_window.done)
                    m_window.done(item, row, results[i]);
                if (row >= 0)
                    removed.add(row);
                continue;
            }
            if (m_loop.stopRequested())
                return; // a file cut short by Cancel or the window's close is no failure to report
            removed.flush();
            const bool abort = m_window.askAbort(item, results[i].result);
            chosenPumps = -1; // the question ran events of its own
            if (abort)
                return;
        }
        if (cutShort && m_loop.stopRequested())
            return; // cancelled, or closing, before the file system answered
    }
}

} // namespace brindle
