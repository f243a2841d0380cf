#include "brindle/logic/folder_reads.h"

#include "platform/blocking_call.h"

#include <malloc.h>

#include <QAbstractEventDispatcher>
#include <QScopeGuard>

#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <queue>
#include <utility>

namespace brindle {

namespace {

// How much the walk is done with before it goes to a worker to be freed: a lock taken for each
// few hundred files.
constexpr std::size_t SpentEntries = 512;
constexpr std::size_t SpentFolders = 64;

using platform::UniqueFd;

// The first in the walk's order on top of the line.
struct LaterInWalk {
    bool operator()(const std::shared_ptr<WalkFolder> &a, const std::shared_ptr<WalkFolder> &b) const
    {
        return a->order > b->order;
    }
};

} // namespace

// The folders of a walk in line to be read, shared by the walk and the workers reading them.
// Workers take the first in line while fewer than MaxFoldersAhead wait for the walk, and wait
// for more when there is none; the walk takes each folder once its read is done, without a lock.
class ReadAhead : public std::enable_shared_from_this<ReadAhead> {
public:
    ReadAhead(ReadRules rules, platform::Executor calls) : m_rules(std::move(rules)), m_calls(std::move(calls)) {}

    // Reads `folder`, the walk's first, for `pattern`, and what is below it from then on.
    void start(const std::shared_ptr<WalkFolder> &folder, const QByteArray &pattern)
    {
        Wakes wakes;
        {
            std::lock_guard lock(m_mutex);
            m_pattern = pattern;
            folder->inLine = true;
            folder->pattern = pattern;
            ++m_running;
            wakes.runs.push_back(folder);
            wakes.priority = platform::CallPriority::Normal;
        }
        wake(std::move(wakes));
    }

    // The pattern the folders are read ahead for from now on.
    void setPattern(const QByteArray &pattern)
    {
        std::lock_guard lock(m_mutex);
        m_pattern = pattern;
    }

    // The folders in line and what the walk is done with, when it ends.
    struct Leftover {
        std::priority_queue<std::shared_ptr<WalkFolder>, std::vector<std::shared_ptr<WalkFolder>>, LaterInWalk> inLine;
        std::vector<FolderReads::Spent> spent;
    };

    // No folder is read after this; the idle workers end their runs. Gives what is left to be
    // freed. The starting folder's descriptor stays open until the last read under way has let
    // the walk go.
    Leftover close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_work.notify_all();
        return {std::exchange(m_inLine, {}), std::exchange(m_spent, {})};
    }

    // Puts `folder` in line, unless it is already.
    void putInLine(const std::shared_ptr<WalkFolder> &folder)
    {
        Wakes wakes;
        {
            std::lock_guard lock(m_mutex);
            if (std::exchange(folder->inLine, true))
                return;
            m_inLine.push(folder);
            wakes = wakesFor(1);
        }
        wake(std::move(wakes));
    }

    // Waits for `folder` to be read, running this thread's events after a first short wait and
    // testing `stop` after each wake-up; false once `stop` said so.
    bool waitFor(const std::shared_ptr<WalkFolder> &waited, const std::function<bool()> &stop)
    {
        const WalkFolder &folder = *waited;
        Wakes wakes;
        {
            std::lock_guard lock(m_mutex);
            m_waitedFor = &folder;
            if (!std::exchange(waited->inLine, true))
                m_inLine.push(waited);
            // At the bound of the reads ahead, an idle worker reads the folder waited for alone.
            wakes = wakesFor(1);
            wakes.priority = platform::CallPriority::Normal;
        }
        wake(std::move(wakes));
        {
            std::unique_lock lock(m_mutex);
            // A folder that answers at once costs no pump.
            m_doneChanged.wait_for(lock, platform::FirstPollAfter, [&] { return isDone(folder); });
        }
        const bool done = isDone(folder) || waitRunningEvents(folder, stop);
        std::lock_guard lock(m_mutex);
        m_waitedFor = nullptr;
        return done;
    }

    // Frees `spent` on a worker, the next time one is done with a folder.
    void discard(FolderReads::Spent spent)
    {
        std::lock_guard lock(m_mutex);
        if (!m_closed)
            m_spent.push_back(std::move(spent));
    }

    // The walk has handed over the files of a folder read ahead: at half the bound, the workers
    // idle at it go on.
    void handedOver()
    {
        if (m_ahead.fetch_sub(1, std::memory_order_relaxed) != FolderReads::MaxFoldersAhead / 2 + 1)
            return;
        Wakes wakes;
        {
            std::lock_guard lock(m_mutex);
            wakes = wakesFor(m_inLine.size());
        }
        wake(std::move(wakes));
    }

    // The files of `folder` read again, for `pattern`, off this thread; nothing when `stop`
    // said so first.
    std::optional<std::shared_ptr<WalkFolder>> reread(const WalkFolder &folder, const QByteArray &pattern,
                                                      const std::function<bool()> &stop)
    {
        auto again = std::make_shared<WalkFolder>();
        again->path = folder.path;
        again->order = folder.order;
        again->wantSubfolders = false;
        again->pattern = pattern;
        auto self = shared_from_this();
        return platform::BlockingCall(m_calls, folder.path, [self, again] {
                   FolderReader reader(self->m_rules);
                   reader.read(*again, again->order.isEmpty() ? Anchor{} : self->anchor());
                   return again;
               })
            .await(stop);
    }

private:
    // What a change made under the lock asks of the workers, done once it is let go: a wake-up
    // costs a system call, which would keep the others waiting for the lock.
    struct Wakes {
        std::size_t idle = 0;                          // idle workers to wake
        std::vector<std::shared_ptr<WalkFolder>> runs; // folders to start runs with
        // Reads ahead leave the processor to the walk's own thread first; a read it waits for
        // does not.
        platform::CallPriority priority = platform::CallPriority::Background;
    };

    static bool isDone(const WalkFolder &folder) { return folder.done.load(std::memory_order_acquire); }

    // Where the folders below the starting one are opened from: set before any of them is in
    // line, and never changed after.
    Anchor anchor() const { return {m_anchor.get(), m_anchorLength}; }

    // The first folder in line, taken to be read for the pattern of the moment; at the bound of
    // the reads ahead, only the one the walk waits for. Under the lock.
    std::shared_ptr<WalkFolder> takeNext()
    {
        if (m_closed || m_inLine.empty())
            return nullptr;
        if (m_ahead.load(std::memory_order_relaxed) >= FolderReads::MaxFoldersAhead && m_inLine.top().get() != m_waitedFor)
            return nullptr;
        std::shared_ptr<WalkFolder> folder = m_inLine.top();
        m_inLine.pop();
        m_ahead.fetch_add(1, std::memory_order_relaxed);
        folder->pattern = m_pattern;
        return folder;
    }

    // For `count` folders in line: idle workers to wake, then runs to start up to ReadsAtOnce.
    // Under the lock.
    Wakes wakesFor(std::size_t count)
    {
        Wakes wakes;
        wakes.idle = std::min(count, m_idle);
        m_idle -= wakes.idle;
        m_wakeUps += wakes.idle;
        for (std::size_t i = wakes.idle; i < count && m_running < FolderReads::ReadsAtOnce; ++i) {
            std::shared_ptr<WalkFolder> folder = takeNext();
            if (!folder)
                break;
            ++m_running;
            wakes.runs.push_back(std::move(folder));
        }
        return wakes;
    }

    void wake(Wakes wakes)
    {
        for (std::size_t i = 0; i < wakes.idle; ++i)
            m_work.notify_one();
        for (std::shared_ptr<WalkFolder> &folder : wakes.runs) {
            QByteArray subject = folder->path;
            platform::startBlockingRun(
                m_calls, std::move(subject),
                [self = shared_from_this(), folder = std::move(folder)]() mutable { self->readFrom(std::move(folder)); },
                wakes.priority);
        }
    }

    // On a worker: reads folders one after another, beginning with `folder`, waiting for more
    // while the walk goes on.
    void readFrom(std::shared_ptr<WalkFolder> folder)
    {
        FolderReader reader(m_rules);
        for (;;) {
            const bool starting = folder->order.isEmpty();
            UniqueFd kept;
            reader.read(*folder, starting ? Anchor{} : anchor(), starting && folder->wantSubfolders ? &kept : nullptr);
            std::unique_lock lock(m_mutex);
            if (kept.isOpen()) {
                m_anchor = std::move(kept);
                m_anchorLength = folder->path.size();
            }
            Wakes wakes = finish(*folder);
            folder = takeNext();
            while (!folder && !m_closed) {
                ++m_idle;
                m_work.wait(lock, [this] { return m_wakeUps > 0 || m_closed; });
                if (m_wakeUps > 0)
                    --m_wakeUps;
                else
                    --m_idle;
                folder = takeNext();
            }
            if (!folder)
                --m_running;
            std::vector<FolderReads::Spent> spent = std::exchange(m_spent, {});
            lock.unlock();
            wake(std::move(wakes));
            spent.clear();
            if (!folder)
                return;
            m_calls->entering(folder->path);
        }
    }

    // Puts the subfolders of a folder read in line and tells the walk when it waits for it; gives
    // what the workers are to do about them. Under the lock.
    Wakes finish(WalkFolder &folder)
    {
        if (m_closed)
            return {};
        // The subfolders of the walk's starting folder wait for the walk (FolderReads::readAhead).
        const bool ahead = !folder.order.isEmpty();
        if (ahead) {
            for (const std::shared_ptr<WalkFolder> &sub : folder.subfolders) {
                sub->inLine = true;
                m_inLine.push(sub);
            }
        }
        folder.done.store(true, std::memory_order_release);
        if (m_waitedFor == &folder) {
            m_doneChanged.notify_all();
            if (m_waiter)
                m_waiter->wakeUp();
        }
        // This worker reads one of them next.
        return ahead && folder.subfolders.size() > 1 ? wakesFor(folder.subfolders.size() - 1) : Wakes{};
    }

    // Waits for `folder` running this thread's events, testing `stop` after each wake-up.
    bool waitRunningEvents(const WalkFolder &folder, const std::function<bool()> &stop)
    {
        QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance();
        const auto done = [&] {
            std::lock_guard lock(m_mutex);
            m_waiter = dispatcher;
            return isDone(folder);
        };
        const auto forget = qScopeGuard([&] {
            std::lock_guard lock(m_mutex);
            m_waiter = nullptr;
        });
        while (!done()) {
            if (stop())
                return false;
            // A wake-up that came before the sleep ends it at once, unless events that the stop
            // test ran took it: a folder read meanwhile must be seen here, or the sleep would
            // last until some other event came.
            if (done())
                break;
            if (dispatcher) {
                dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
            } else {
                std::unique_lock lock(m_mutex);
                m_doneChanged.wait_for(lock, std::chrono::milliseconds(50), [&] { return isDone(folder); });
            }
        }
        return true;
    }

    const ReadRules m_rules;
    const platform::Executor m_calls;
    std::mutex m_mutex;
    std::condition_variable m_work;        // idle workers wait here for folders in line
    std::condition_variable m_doneChanged; // the walk waits here for its folder
    QAbstractEventDispatcher *m_waiter = nullptr;
    const WalkFolder *m_waitedFor = nullptr;
    std::priority_queue<std::shared_ptr<WalkFolder>, std::vector<std::shared_ptr<WalkFolder>>, LaterInWalk> m_inLine;
    QByteArray m_pattern; // what the folders in line are read for
    // The starting folder, which the others are opened below, and its path's length.
    UniqueFd m_anchor;
    qsizetype m_anchorLength = 0;
    std::atomic<std::size_t> m_ahead{0}; // taken from the line, not handed over yet
    std::size_t m_running = 0;           // runs on workers
    std::size_t m_idle = 0;              // of them, waiting for folders in line and not woken
    std::size_t m_wakeUps = 0;           // idle workers woken, not awake yet
    std::vector<FolderReads::Spent> m_spent; // to be freed by the next worker done with a folder
    bool m_closed = false;
};

FolderReads::FolderReads(SearchWalkSink &sink)
    : m_sink(sink),
      m_ahead(std::make_shared<ReadAhead>(ReadRules{sink.criteria(), sink.wantsDetails(), {}}, sink.blockingCalls()))
{
}

FolderReads::~FolderReads()
{
    spend();
    // Then the memory freed into the workers' heaps goes back to the system, where it would stay
    // the process's for as long as it runs (unless the program ends with the walk). A walk
    // stopped midway leaves folders read ahead, which go on a worker, not to hold up the stop.
    auto leftover = std::make_shared<ReadAhead::Leftover>(m_ahead->close());
    auto free = [leftover = std::move(leftover), trim = m_sink.outlivesWalk()]() mutable {
        leftover.reset();
        if (trim)
            ::malloc_trim(0);
    };
    if (m_ended)
        free();
    else
        platform::startBlockingRun(platform::workerPool(), {}, std::move(free), platform::CallPriority::Background);
}

std::shared_ptr<WalkFolder> FolderReads::start(const QByteArray &path, const QByteArray &pattern, bool files,
                                               bool subfolders)
{
    auto folder = std::make_shared<WalkFolder>();
    folder->path = path;
    folder->wantFiles = files;
    folder->wantSubfolders = subfolders;
    m_pattern = pattern;
    m_ahead->start(folder, pattern);
    if (!m_ahead->waitFor(folder, [this] { return m_sink.shouldStop(); }))
        return nullptr;
    return folder;
}

bool FolderReads::wait(const std::shared_ptr<WalkFolder> &waited, const QByteArray &pattern)
{
    WalkFolder &folder = *waited;
    const auto stop = [this] { return m_sink.shouldStop(); };
    if (pattern != m_pattern) {
        m_pattern = pattern;
        m_ahead->setPattern(pattern);
    }
    if (!folder.done.load(std::memory_order_acquire) && !m_ahead->waitFor(waited, stop))
        return false;
    if (!folder.wantFiles || folder.pattern == pattern)
        return true;
    auto again = m_ahead->reread(folder, pattern, stop);
    if (!again)
        return false;
    folder.files = std::move((*again)->files);
    folder.dates = std::move((*again)->dates);
    folder.error = (*again)->error;
    folder.pattern = pattern;
    return true;
}

void FolderReads::end()
{
    m_ended = true;
}

void FolderReads::readAhead(const std::shared_ptr<WalkFolder> &folder)
{
    m_ahead->putInLine(folder);
}

void FolderReads::release(std::shared_ptr<WalkFolder> folder)
{
    m_spent.folders.push_back(std::move(folder));
    if (m_spent.folders.size() >= SpentFolders)
        spend();
}

void FolderReads::spend()
{
    m_ahead->discard(std::exchange(m_spent, {}));
}

bool FolderReads::handOver(WalkFolder &folder)
{
    const auto release = qScopeGuard([&] {
        m_spent.entries += folder.files.size();
        m_spent.files.push_back(std::move(folder.files));
        folder.files = {};
        folder.dates = {};
        if (m_spent.entries >= SpentEntries)
            spend();
        if (!folder.order.isEmpty())
            m_ahead->handedOver();
    });
    if (folder.error)
        m_sink.folderNotRead(folder.path, folder.error);
    static constexpr platform::DateTime None = std::numeric_limits<platform::DateTime>::quiet_NaN();
    static constexpr FileDates NoDates = {None, None, None};
    const std::size_t count = folder.files.size();
    const bool dated = folder.dates.size() == count;
    for (std::size_t i = 0; i < count; ++i) {
        // The names were written on other cores: fetching them ahead hides the wait for them.
        if (i + 4 < count)
            __builtin_prefetch(folder.files[i + 4].name.constData());
        if (m_sink.shouldStop() || !m_sink.fileFound(folder.path, folder.files[i], dated ? folder.dates[i] : NoDates))
            return false;
    }
    return true;
}

} // namespace brindle
