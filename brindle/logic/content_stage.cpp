#include "brindle/logic/content_stage.h"

#include "platform/fs/unique_fd.h"

#include <QThread>

#include <fcntl.h>

#include <algorithm>
#include <deque>
#include <mutex>

namespace brindle {

namespace {

// Runs the batches on at most `runs` workers of `under` at once, each worker taking one batch
// after another while any is in line: a batch handed over while they are all busy wakes none.
// Waking a worker costs the interface thread as much as searching a few files costs a worker.
class BatchRuns final : public platform::CallExecutor, public std::enable_shared_from_this<BatchRuns> {
public:
    BatchRuns(platform::Executor under, std::size_t runs) : m_under(std::move(under)), m_runs(runs) {}

    void start(std::vector<std::shared_ptr<platform::detail::CallState>> states) const override
    {
        {
            std::lock_guard lock(m_mutex);
            for (std::shared_ptr<platform::detail::CallState> &state : states)
                m_line.push_back(std::move(state));
            if (m_active >= m_runs)
                return;
            ++m_active;
        }
        platform::startBlockingRun(m_under, {}, [self = shared_from_this()] { self->run(); });
    }
    // Each batch is looked at by the executor underneath, as a call of its own would be.
    void entering(const QByteArray &subject) const override { m_under->entering(subject); }

private:
    // On a worker: the batches in line, one after another, until none is left.
    void run() const
    {
        for (;;) {
            std::shared_ptr<platform::detail::CallState> state;
            {
                std::lock_guard lock(m_mutex);
                if (m_line.empty()) {
                    --m_active;
                    return;
                }
                state = std::move(m_line.front());
                m_line.pop_front();
            }
            state->execute();
        }
    }

    const platform::Executor m_under;
    const std::size_t m_runs;
    mutable std::mutex m_mutex;
    mutable std::deque<std::shared_ptr<platform::detail::CallState>> m_line;
    mutable std::size_t m_active = 0;
};

} // namespace

ContentStage::ContentStage(platform::Executor calls, std::shared_ptr<const ContentMatcher> matcher, Receiver receiver,
                           bool filesSized)
    : m_calls(std::make_shared<BatchRuns>(std::move(calls), std::size_t(std::max(1, QThread::idealThreadCount())))),
      m_matcher(std::move(matcher)),
      m_receiver(std::move(receiver)),
      // One batch a core keeps the processors busy; a second set keeps them busy while the
      // interface thread takes results back.
      m_maxRunning(std::size_t(std::max(2, 2 * QThread::idealThreadCount()))),
      m_filesSized(filesSized)
{
}

ContentStage::~ContentStage()
{
    // The calls under way see it between two slices; those not begun never begin.
    m_cancelled->store(true, std::memory_order_relaxed);
}

qint64 ContentStage::expectedBytes(const File &file) const
{
    if (m_filesSized)
        return file.entry.size;
    // Before any file came back, a batch holds a few at first.
    return m_filesSearched > 0 ? m_bytesSearched / m_filesSearched : MaxBatchBytes / 16;
}

void ContentStage::start(Batch &batch)
{
    const File &first = batch.files->front();
    batch.call.emplace(m_calls, first.directory + first.entry.name,
                       [matcher = m_matcher, cancelled = m_cancelled, files = std::shared_ptr<const std::vector<File>>(batch.files)] {
        const std::function<bool()> stop = [&cancelled] { return cancelled->load(std::memory_order_relaxed); };
        // Each folder is opened once for its files that follow one another, which are opened
        // from it by name: the folder's path is not looked up again for each. A folder that does
        // not open has its files opened by their whole paths, for the error each gives.
        platform::UniqueFd folder;
        const QByteArray *folderPath = nullptr;
        std::vector<ContentResult> results;
        results.reserve(files->size());
        for (const File &file : *files) {
            if (stop())
                break;
            if (!folderPath || file.directory != *folderPath) {
                folder.reset(::open(file.directory.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                folderPath = &file.directory;
            }
            results.push_back(folder.isOpen() ? matcher->searchFileAt(folder.get(), file.entry.name, stop)
                                              : matcher->searchFile(file.directory + file.entry.name, stop));
        }
        return results;
    });
    ++m_running;
}

bool ContentStage::stop()
{
    m_stopped = true;
    m_cancelled->store(true, std::memory_order_relaxed);
    m_queue.clear(); // abandons the calls
    return false;
}

bool ContentStage::add(File file)
{
    if (m_stopped)
        return false;
    if (m_queue.empty() || m_queue.back().call)
        m_queue.emplace_back();
    m_queue.back().bytes += expectedBytes(file);
    m_queue.back().files->push_back(std::move(file));
    if (!handBack(false))
        return false;
    // A batch starts once it is full, or at once while no worker has anything to do: a walk
    // that finds files slowly has each searched as it comes, a fast one hands them over in
    // batches, a hand-over costing about as much as searching a small file.
    Batch &filling = m_queue.back();
    const bool full = filling.files->size() >= MaxBatchFiles || filling.bytes >= MaxBatchBytes;
    if (!full && m_running > 0)
        return true;
    if (m_running >= m_maxRunning && !handBack(true))
        return false;
    start(filling);
    return true;
}

bool ContentStage::finish()
{
    while (!m_queue.empty()) {
        if (!m_queue.back().call)
            start(m_queue.back());
        if (!handBack(true))
            return false;
    }
    return !m_stopped;
}

bool ContentStage::handBack(bool wait)
{
    while (!m_queue.empty() && m_queue.front().call) {
        Batch &head = m_queue.front();
        std::optional<std::vector<ContentResult>> results;
        if (wait) {
            results = head.call->await(m_receiver.shouldStop);
            if (!results)
                return stop();
        } else if (head.call->isDone()) {
            results = head.call->take();
        } else {
            return true;
        }
        wait = false;
        // Moved out first: the receiver may run events that add no files, but the queue must
        // not change under the loop below.
        Batch batch = std::move(head);
        m_queue.pop_front();
        --m_running;
        for (std::size_t i = 0; i < results->size(); ++i) {
            ContentResult &result = (*results)[i];
            ++m_filesSearched;
            m_bytesSearched += result.bytesRead;
            if (result.status == ContentResult::Unreadable) {
                ++m_notRead;
                m_receiver.notRead((*batch.files)[i], result.error);
            } else if (result.status == ContentResult::Matched
                       && !m_receiver.matched(std::move((*batch.files)[i]), std::move(result))) {
                return stop();
            }
        }
        if (m_receiver.shouldStop())
            return stop();
    }
    return true;
}

} // namespace brindle
