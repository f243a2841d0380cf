#include "platform/blocking_call.h"

#include <deque>
#include <thread>

namespace platform {

namespace {

// A short rest of the processor inside a busy wait, leaving its other hardware thread the room.
inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

constexpr std::chrono::nanoseconds SpinBeforeSleep = std::chrono::microseconds(100);

// Spins while `waiting` holds, for at most `limit`; the clock is read once in a while, as reading
// it costs more than a look at a flag. True when the wait ended before the limit.
template <typename Waiting>
bool spinWhile(Waiting waiting, std::chrono::nanoseconds limit = SpinBeforeSleep)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 64; ++i) {
            if (!waiting())
                return true;
            pause();
        }
    }
    return false;
}

// Worker threads that wait for calls. They are detached and the pool is never destroyed: a
// worker stuck in a call that never returns must not keep the program from exiting, and no exit
// step may wait for it or pull its state away from under it.
class WorkerPool {
public:
    using Hook = std::function<void(const QByteArray &)>;

    void setHook(Hook hook)
    {
        std::lock_guard lock(m_mutex);
        m_hook = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
    }

    std::shared_ptr<const Hook> hook()
    {
        std::lock_guard lock(m_mutex);
        return m_hook;
    }

    void start(std::vector<std::shared_ptr<detail::CallState>> states)
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(states));
        m_queued.store(m_queue.size(), std::memory_order_release);
        if (m_queue.size() > m_idle)
            std::thread([this] { work(); }).detach();
        else
            m_callWaiting.notify_one();
    }

private:
    // A worker counts itself idle before its last call is marked done: the thread waiting for
    // that call hands its next one over at once (a delete walks file by file), and must find
    // this worker ready for it rather than start a thread of its own. The worker looks for the
    // next call for a moment before it sleeps, as a sleep and a wake-up cost more than the call.
    void work()
    {
        std::unique_lock lock(m_mutex);
        ++m_idle;
        for (;;) {
            if (m_queue.empty()) {
                lock.unlock();
                spinWhile([this] { return m_queued.load(std::memory_order_acquire) == 0; });
                lock.lock();
            }
            m_callWaiting.wait(lock, [this] { return !m_queue.empty(); });
            --m_idle;
            const std::vector<std::shared_ptr<detail::CallState>> states = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued.store(m_queue.size(), std::memory_order_release);
            lock.unlock();
            if (states.empty()) {
                lock.lock();
                ++m_idle;
                continue;
            }
            for (std::size_t i = 0; i + 1 < states.size(); ++i)
                states[i]->execute();
            states.back()->call();
            lock.lock();
            ++m_idle;
            lock.unlock();
            states.back()->markDone();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_callWaiting;
    std::deque<std::vector<std::shared_ptr<detail::CallState>>> m_queue;
    std::size_t m_idle = 0;
    std::atomic<std::size_t> m_queued{0}; // the queue's size, for a worker that looks without the lock
    std::shared_ptr<const Hook> m_hook;
};

WorkerPool &pool()
{
    static WorkerPool *const workers = new WorkerPool;
    return *workers;
}

} // namespace

namespace detail {

void CallState::call()
{
    if (const auto hook = pool().hook())
        (*hook)(m_subject);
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
}

bool CallState::waitFor(std::chrono::nanoseconds timeout)
{
    // A call that is about to return (a local folder read ahead) is looked at for a moment
    // before the thread goes to sleep: a sleep and a wake-up cost more than such a call.
    if (spinWhile([this] { return !m_done.load(std::memory_order_acquire); }, std::min(timeout, SpinBeforeSleep)))
        return true;
    std::unique_lock lock(m_mutex);
    return m_doneChanged.wait_for(lock, timeout, [this] { return m_done.load(); });
}

void CallState::abandon()
{
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
}

void startOnWorker(std::vector<std::shared_ptr<CallState>> states)
{
    pool().start(std::move(states));
}

} // namespace detail

void setBlockingCallHookForTesting(std::function<void(const QByteArray &subject)> hook)
{
    pool().setHook(std::move(hook));
}

void blockingCallTouches(const QByteArray &subject)
{
    if (const auto hook = pool().hook())
        (*hook)(subject);
}

} // namespace platform
