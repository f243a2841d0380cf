#include "platform/blocking_call.h"

#include <QAbstractEventDispatcher>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <thread>

namespace platform {

namespace {

// How long a worker with nothing to do waits for a call before its thread ends.
constexpr std::chrono::seconds RetireAfter{30};

// How often a wait on a thread without events tests its stop anyway.
constexpr std::chrono::milliseconds StopTestWithoutEvents{50};

// How much lower than the thread that starts them background workers run: enough that the thread
// waiting for their results gets a core first, little enough that they still keep up beside
// other programs.
constexpr int BackgroundNiceness = 5;

// Worker threads that wait for calls. They are detached and the pool is never destroyed: a
// worker stuck in a call that never returns must not keep the program from exiting, and no exit
// step may wait for it or pull its state away from under it. A worker idle for RetireAfter ends.
// A pool's workers run at the niceness of the thread that made the pool plus the pool's own,
// whichever thread starts them: a worker that starts another must not pass its own on.
class WorkerPool {
public:
    explicit WorkerPool(int niceness) : m_niceness(std::min(niceOf(int(::gettid())) + niceness, 19)) {}

    void start(std::vector<std::shared_ptr<detail::CallState>> states)
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(states));
        if (m_queue.size() > m_idle) {
            std::thread([this] {
                takePriority();
                work();
            }).detach();
        } else {
            m_callWaiting.notify_one();
        }
    }

private:
    // Linux gives each thread a niceness of its own, at first the one of the thread that made it.
    static int niceOf(int thread)
    {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, id_t(thread));
        return errno == 0 ? nice : 0;
    }
    // Takes the pool's niceness. Going below the one inherited may be refused to a user; the
    // worker then keeps it.
    void takePriority() const
    {
        const int self = int(::gettid());
        if (niceOf(self) != m_niceness)
            ::setpriority(PRIO_PROCESS, id_t(self), m_niceness);
    }

    // A worker counts itself idle before its last call is marked done: the thread waiting for
    // that call hands its next one over at once (a delete walks file by file), and must find
    // this worker ready for it rather than start a thread of its own.
    void work()
    {
        std::unique_lock lock(m_mutex);
        ++m_idle;
        for (;;) {
            if (!m_callWaiting.wait_for(lock, RetireAfter, [this] { return !m_queue.empty(); })) {
                --m_idle;
                return;
            }
            --m_idle;
            const std::vector<std::shared_ptr<detail::CallState>> states = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            if (!states.empty()) {
                for (std::size_t i = 0; i + 1 < states.size(); ++i)
                    states[i]->execute();
                states.back()->call();
            }
            lock.lock();
            ++m_idle;
            if (!states.empty()) {
                lock.unlock();
                states.back()->markDone();
                lock.lock();
            }
        }
    }

    const int m_niceness;
    std::mutex m_mutex;
    std::condition_variable m_callWaiting;
    std::deque<std::vector<std::shared_ptr<detail::CallState>>> m_queue;
    std::size_t m_idle = 0;
};

WorkerPool *g_pool = nullptr;
WorkerPool *g_backgroundPool = nullptr;

void makePools()
{
    g_pool = new WorkerPool(0);
    g_backgroundPool = new WorkerPool(BackgroundNiceness);
}

WorkerPool &pool(CallPriority priority)
{
    static const bool made = [] {
        makePools();
        // A forked child has none of the workers, and a mutex a worker held at the fork stays
        // locked there: the child starts pools of its own (the old ones are left as they are).
        ::pthread_atfork(nullptr, nullptr, makePools);
        return true;
    }();
    (void)made;
    return priority == CallPriority::Background ? *g_backgroundPool : *g_pool;
}

} // namespace

namespace detail {

void CallState::call()
{
    m_executor->entering(m_subject);
    bool abandoned;
    {
        std::lock_guard lock(m_mutex);
        abandoned = m_abandoned;
    }
    if (!abandoned)
        run();
}

void CallState::markDone()
{
    std::lock_guard lock(m_mutex);
    m_done.store(true, std::memory_order_release);
    m_doneChanged.notify_all();
    // Under the lock: the waiter forgets its dispatcher under it before it stops waiting.
    if (m_waiter)
        m_waiter->wakeUp();
    if (m_notify)
        std::exchange(m_notify, nullptr)();
}

void CallState::notifyWhenDone(std::function<void()> notify)
{
    std::lock_guard lock(m_mutex);
    if (m_done)
        notify();
    else if (!m_abandoned)
        m_notify = std::move(notify);
}

bool CallState::waitFor(std::chrono::nanoseconds timeout)
{
    if (m_done.load(std::memory_order_acquire))
        return true;
    std::unique_lock lock(m_mutex);
    return m_doneChanged.wait_for(lock, timeout, [this] { return m_done.load(); });
}

bool CallState::waitRunningEvents(const std::function<bool()> &stop, const std::function<void()> &runEvents)
{
    QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance();
    {
        std::lock_guard lock(m_mutex);
        if (m_done)
            return true;
        m_waiter = dispatcher;
    }
    const auto forget = [this] {
        std::lock_guard lock(m_mutex);
        m_waiter = nullptr;
    };
    for (;;) {
        if (m_done.load(std::memory_order_acquire))
            break;
        if (stop()) {
            forget();
            return false;
        }
        // A wake-up that came before the sleep ends it at once, unless events that the stop test
        // ran took it: a call done meanwhile must be seen here, or the sleep would never end.
        if (m_done.load(std::memory_order_acquire))
            break;
        if (runEvents)
            runEvents();
        else if (dispatcher)
            dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
        else
            waitFor(StopTestWithoutEvents);
    }
    forget();
    return true;
}

void CallState::abandon()
{
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_notify = nullptr;
}

} // namespace detail

// Hands `states` to an idle worker, or to a new one when every worker is busy (or stuck).
void CallExecutor::start(std::vector<std::shared_ptr<detail::CallState>> states) const
{
    const CallPriority priority = states.empty() ? CallPriority::Normal : states.front()->priority();
    pool(priority).start(std::move(states));
}

void startBlockingRun(const Executor &executor, QByteArray subject, std::function<void()> run, CallPriority priority)
{
    class Run final : public detail::CallState {
    public:
        Run(Executor executor, QByteArray subject, std::function<void()> run, CallPriority priority)
            : CallState(std::move(executor), std::move(subject), priority), m_run(std::move(run))
        {
        }

    private:
        void run() override { m_run(); }
        std::function<void()> m_run;
    };
    executor->start({std::make_shared<Run>(executor, std::move(subject), std::move(run), priority)});
}

const Executor &workerPool()
{
    static const Executor *const executor = new Executor(std::make_shared<CallExecutor>());
    return *executor;
}

} // namespace platform
