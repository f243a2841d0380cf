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
        if (m_queue.size() > m_idle)
            std::thread([this] { work(); }).detach();
        else
            m_callWaiting.notify_one();
    }

private:
    void work()
    {
        for (;;) {
            std::vector<std::shared_ptr<detail::CallState>> states;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_callWaiting.wait(lock, [this] { return !m_queue.empty(); });
                --m_idle;
                states = std::move(m_queue.front());
                m_queue.pop_front();
            }
            for (const std::shared_ptr<detail::CallState> &state : states)
                state->execute();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_callWaiting;
    std::deque<std::vector<std::shared_ptr<detail::CallState>>> m_queue;
    std::size_t m_idle = 0;
    std::shared_ptr<const Hook> m_hook;
};

WorkerPool &pool()
{
    static WorkerPool *const workers = new WorkerPool;
    return *workers;
}

} // namespace

namespace detail {

void CallState::execute()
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
    std::lock_guard lock(m_mutex);
    m_done.store(true, std::memory_order_release);
    m_doneChanged.notify_all();
}

bool CallState::waitFor(std::chrono::nanoseconds timeout)
{
    // A call that is about to return (a local folder read ahead) is looked at for a moment
    // before the thread goes to sleep: a sleep and a wake-up cost more than such a call.
    if (m_done.load(std::memory_order_acquire))
        return true;
    const auto spinUntil = std::chrono::steady_clock::now() + std::min(timeout, SpinBeforeSleep);
    while (std::chrono::steady_clock::now() < spinUntil) {
        // The clock is read once in a while: reading it costs more than a look at the flag.
        for (int i = 0; i < 64; ++i) {
            if (m_done.load(std::memory_order_acquire))
                return true;
            pause();
        }
    }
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
