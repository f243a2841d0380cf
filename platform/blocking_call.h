#pragma once

// Calls that may block on a file system: a folder read, a tree probe, one file's delete, rename
// or move, a slice of a copy. A network mount whose server is gone never answers such a call, so
// none of them runs on the interface thread. A BlockingCall runs its callable on a worker thread;
// the waiting thread sleeps until the call returns or an event arrives, runs the events, and
// keeps every decision itself. A call that has not returned when the waiter's stop test says
// stop is abandoned: it runs on to its end on its worker, which nobody joins, and its result is
// dropped. A worker stuck in a call that never returns is never reused, so a dead mount costs a
// thread, never the window, and the program can still exit.

#include <QByteArray>

class QAbstractEventDispatcher;

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

namespace detail {
class CallState;
}

// How a call competes for the processor with the threads that wait for calls.
enum class CallPriority {
    Normal,
    // Work done ahead of the thread that takes its results (a walk's reads ahead): its workers
    // yield the processor to that thread, which would otherwise wait for a core behind them.
    Background,
};

// Where blocking calls run. The worker pool's executor (workerPool) starts each call on a worker
// and looks at nothing; a test's may hold a call before it begins, as a file system that does
// not answer would. Whoever starts a call names its executor, which the call keeps until it
// ends: a call stuck on its worker outlives whoever started it.
class CallExecutor {
public:
    virtual ~CallExecutor() = default;
    // Hands `states` to a worker of the first one's priority, which runs them one after another
    // in their order.
    virtual void start(std::vector<std::shared_ptr<detail::CallState>> states) const;
    // On the worker, before each call with the call's subject, and for each further path a call
    // touches after its subject (a run that reads one folder after another).
    virtual void entering(const QByteArray &subject) const { (void)subject; }
};
using Executor = std::shared_ptr<const CallExecutor>;

// The executor that runs every call on the worker pool.
const Executor &workerPool();

namespace detail {

// What a call shares between its worker and the thread that waits for it.
class CallState {
public:
    CallState(Executor executor, QByteArray subject, CallPriority priority = CallPriority::Normal)
        : m_executor(std::move(executor)), m_subject(std::move(subject)), m_priority(priority)
    {
    }
    virtual ~CallState() = default;

    const Executor &executor() const { return m_executor; }
    CallPriority priority() const { return m_priority; }

    // On the worker: the executor's look at the subject, then the call unless it was abandoned
    // meanwhile, then done.
    void execute()
    {
        call();
        markDone();
    }
    // The two halves of execute(), for a worker that counts itself idle in between.
    void call();
    void markDone();
    // Waits up to `timeout` for the call to be done; true once it is.
    bool waitFor(std::chrono::nanoseconds timeout);
    // Whether the call is done, without waiting or taking the lock: cheap enough to ask often.
    bool isDone() const { return m_done.load(std::memory_order_acquire); }
    // Waits for the call to be done while running this thread's events: `runEvents` (by default
    // the event dispatcher's) sleeps until the call returns or an event arrives, and runs the
    // events. `stop` runs first and again after every wake-up; true once the call is done,
    // false once `stop` gave true first.
    bool waitRunningEvents(const std::function<bool()> &stop, const std::function<void()> &runEvents);
    // Runs `notify` on the worker once the call is done (at once when it is), unless the call
    // was abandoned first.
    void notifyWhenDone(std::function<void()> notify);
    // Nobody waits for the result any more; a call not started yet is never started.
    void abandon();

protected:
    virtual void run() = 0;

private:
    Executor m_executor;
    QByteArray m_subject;
    CallPriority m_priority;
    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    std::atomic<bool> m_done{false}; // set under the mutex; read without it by a wait that looks first
    bool m_abandoned = false;
    QAbstractEventDispatcher *m_waiter = nullptr; // woken when done, while it waits
    std::function<void()> m_notify;
};

template <typename Result, typename Call>
class TypedCallState final : public CallState {
public:
    TypedCallState(Executor executor, QByteArray subject, Call call)
        : CallState(std::move(executor), std::move(subject)), m_call(std::move(call))
    {
    }

    // Read only once waitFor said done.
    std::optional<Result> result;
    std::exception_ptr error;

private:
    void run() override
    {
        try {
            result.emplace(m_call());
        } catch (...) {
            error = std::current_exception();
        }
    }

    Call m_call;
};

} // namespace detail

// How long a wait sleeps before it first runs events and its stop test, so a call that answers
// at once (a local folder) costs no pump.
inline constexpr std::chrono::milliseconds FirstPollAfter{20};

template <typename Result>
class BlockingCall {
public:
    // Starts `call` through `executor`. `subject` is the path the call touches, for the executor.
    template <typename Call>
    BlockingCall(Executor executor, QByteArray subject, Call call)
        : BlockingCall(makeState(std::move(executor), std::move(subject), std::move(call)))
    {
        m_state->executor()->start({m_state});
    }

    // Starts `calls` (subject and callable) one after another on one worker: one hand-over for
    // them all, where calls of their own would each wake a worker. Each call has its own handle,
    // done once that call has returned; a call that does not return holds up those after it.
    template <typename Call>
    static std::vector<BlockingCall> startInOrder(const Executor &executor,
                                                  std::vector<std::pair<QByteArray, Call>> calls)
    {
        std::vector<std::shared_ptr<detail::CallState>> states;
        std::vector<BlockingCall> handles;
        for (auto &[subject, call] : calls) {
            auto state = makeState(executor, std::move(subject), std::move(call));
            states.push_back(state);
            handles.push_back(BlockingCall(std::move(state)));
        }
        executor->start(std::move(states));
        return handles;
    }

    // Abandons the call unless its result was taken.
    ~BlockingCall()
    {
        if (m_state)
            m_state->abandon();
    }
    BlockingCall(BlockingCall &&other) noexcept = default;
    BlockingCall &operator=(BlockingCall &&other) noexcept
    {
        if (m_state && m_state != other.m_state)
            m_state->abandon();
        m_state = std::move(other.m_state);
        m_result = other.m_result;
        m_error = other.m_error;
        return *this;
    }

    // Waits up to `timeout` without doing anything else; true once the call has returned.
    bool waitFor(std::chrono::nanoseconds timeout) { return m_state->waitFor(timeout); }
    bool isDone() { return m_state->isDone(); }
    // Runs `notify` on the worker once the call has returned, unless the handle went first; for
    // a caller that does not wait (it posts itself an event).
    void notifyWhenDone(std::function<void()> notify) { m_state->notifyWhenDone(std::move(notify)); }

    // The call's result once it has returned (an error it raised is raised here). The call is
    // then over: take it once.
    Result take()
    {
        const std::shared_ptr<detail::CallState> state = std::move(m_state);
        if (*m_error)
            std::rethrow_exception(*m_error);
        return std::move(**m_result);
    }

    // Waits for the result: sleeps for FirstPollAfter, then runs events as they arrive (through
    // `runEvents`, see CallState::waitRunningEvents), testing `stop` before each sleep: a stop
    // comes from an event (a click on Cancel, the window's close). When `stop` gives true
    // first, the call is abandoned and there is no result.
    std::optional<Result> await(const std::function<bool()> &stop, const std::function<void()> &runEvents = {})
    {
        if (!waitFor(FirstPollAfter) && !m_state->waitRunningEvents(stop, runEvents)) {
            std::exchange(m_state, nullptr)->abandon();
            return std::nullopt;
        }
        return take();
    }

    // Waits up to `timeout` for the result, running no events: for a step that must not let
    // the user act meanwhile (a window's start or close). When the call has not returned by
    // then, it is abandoned and there is no result.
    std::optional<Result> awaitFor(std::chrono::nanoseconds timeout)
    {
        if (!waitFor(timeout)) {
            std::exchange(m_state, nullptr)->abandon();
            return std::nullopt;
        }
        return take();
    }

private:
    template <typename Call>
    static auto makeState(Executor executor, QByteArray subject, Call call)
    {
        return std::make_shared<detail::TypedCallState<Result, Call>>(std::move(executor), std::move(subject),
                                                                      std::move(call));
    }

    template <typename Call>
    explicit BlockingCall(std::shared_ptr<detail::TypedCallState<Result, Call>> state)
        : m_state(state), m_result(&state->result), m_error(&state->error)
    {
    }

    std::shared_ptr<detail::CallState> m_state;
    std::optional<Result> *m_result = nullptr;
    std::exception_ptr *m_error = nullptr;
};

template <typename Call>
BlockingCall(Executor, QByteArray, Call) -> BlockingCall<std::invoke_result_t<Call>>;

// Runs `run` through `executor` and forgets it: nobody waits for its result, it tells of its own
// end. `subject` is the path it touches first, for the executor's look.
void startBlockingRun(const Executor &executor, QByteArray subject, std::function<void()> run,
                      CallPriority priority = CallPriority::Normal);

// How the thread that waits for a run (see awaitRun) takes part in it.
struct RunWait {
    // No call but the first begins after this (when the waiting thread's events are due).
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max();
    // The stop test and the event runner, as BlockingCall::await's.
    std::function<bool()> stop = [] { return false; };
    std::function<void()> runEvents = {};
    // Runs once the worker has the run, before the first wait: the caller's own work for later.
    std::function<void()> meanwhile = {};
    // Once a stop abandoned the run: how long to let the call under way go on to its end (a
    // copy that removes its temporary file once it sees it was given up). None by default.
    std::function<std::chrono::milliseconds()> graceAfterStop = {};
};

namespace detail {

// A run's call takes its subject, the subject and the test that the run goes on, or the index
// of its subject and that test (for a caller that keeps more about each subject).
template <typename Call>
constexpr bool takesIndex = std::is_invocable_v<Call &, std::size_t, const std::function<bool()> &>;
template <typename Call>
constexpr bool takesGoOn = std::is_invocable_v<Call &, const QByteArray &, const std::function<bool()> &>;

template <typename Call>
auto runCallResult()
{
    if constexpr (takesIndex<Call>)
        return std::type_identity<std::invoke_result_t<Call &, std::size_t, const std::function<bool()> &>>{};
    else if constexpr (takesGoOn<Call>)
        return std::type_identity<std::invoke_result_t<Call &, const QByteArray &, const std::function<bool()> &>>{};
    else
        return std::type_identity<std::invoke_result_t<Call &, const QByteArray &>>{};
}

// The worker's end of a run: set once it is done with the run, for a grace wait.
class RunFinished {
public:
    void set()
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }
    void waitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [this] { return m_finished; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
};

} // namespace detail

// What a run's call gives, in either of its forms.
template <typename Call>
using RunCallResult = typename decltype(detail::runCallResult<Call>())::type;

// A run of one call for each of `subjects`, made in their order on one worker in one hand-over:
// a walk over many small files would otherwise pay a hand-over for every file. The first call
// is always made, however late the worker starts (unless the run was abandoned before). Each
// later call is claimed just before it is made, and none is claimed after `wait.until` nor once
// the waiting thread has stopped the claims, which it does before each of its stop tests, since
// that test may run events that change what the calls were chosen by (a row leaves the
// selection): a call that has begun runs on, none begins after. The run also ends after the call
// whose result `endsRun` accepts (a failure the user is asked about first). `call` takes the
// subject (or its index), and may take as well a test that stays true until the run was
// abandoned (so a long call can stop midway). Gives the results of the calls that returned, in order: all of them, or
// fewer when the run ended early, its claims were stopped, or the stop test gave true (then the
// call under way, if any, is abandoned).
template <typename Call, typename EndsRun, typename Result = RunCallResult<Call>>
std::vector<Result> awaitRun(const Executor &executor, std::vector<QByteArray> subjects, Call call, EndsRun endsRun,
                             const RunWait &wait)
{
    struct Run {
        std::vector<QByteArray> subjects;
        std::vector<std::optional<Result>> results;
        std::chrono::steady_clock::time_point until;
        std::atomic<std::size_t> next{1};     // the call to claim next; subjects.size() stops claims
        std::atomic<std::size_t> returned{0}; // results below it are set and final
        std::atomic<bool> abandoned{false};
        detail::RunFinished finished;

        bool claim(std::size_t &index)
        {
            index = next.load(std::memory_order_acquire);
            do {
                if (index >= subjects.size() || std::chrono::steady_clock::now() >= until)
                    return false;
            } while (!next.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel));
            return true;
        }
        void stopClaims() { next.store(subjects.size(), std::memory_order_release); }
    };
    if (subjects.empty())
        return {};
    auto run = std::make_shared<Run>();
    run->results.resize(subjects.size());
    run->subjects = std::move(subjects);
    run->until = wait.until;
    BlockingCall<bool> worker(executor, run->subjects.front(), [run, executor, call = std::move(call), endsRun = std::move(endsRun)] {
        const std::function<bool()> goOn = [raw = run.get()] { return !raw->abandoned.load(std::memory_order_acquire); };
        for (std::size_t index = 0;;) {
            if (index > 0) {
                // The executor sees each call as it sees a call of its own (the first one is
                // this call's subject): one held until after the run was abandoned never runs.
                executor->entering(run->subjects[index]);
                if (!goOn())
                    break;
            }
            const Result &result = [&]() -> const Result & {
                if constexpr (detail::takesIndex<Call>)
                    return run->results[index].emplace(call(index, goOn));
                else if constexpr (detail::takesGoOn<Call>)
                    return run->results[index].emplace(call(run->subjects[index], goOn));
                else
                    return run->results[index].emplace(call(run->subjects[index]));
            }();
            run->returned.store(index + 1, std::memory_order_release);
            if (endsRun(result) || !run->claim(index))
                break;
        }
        run->finished.set();
        return true;
    });
    if (wait.meanwhile)
        wait.meanwhile();
    const bool returned = worker.await([&] {
        run->stopClaims();
        return wait.stop();
    }, wait.runEvents).has_value();
    run->stopClaims();
    if (!returned) {
        run->abandoned.store(true, std::memory_order_release);
        if (wait.graceAfterStop)
            run->finished.waitFor(wait.graceAfterStop());
    }
    std::vector<Result> results;
    const std::size_t count = run->returned.load(std::memory_order_acquire);
    results.reserve(count);
    // The worker no longer touches the results it has returned.
    for (std::size_t i = 0; i < count; ++i)
        results.push_back(std::move(*run->results[i]));
    return results;
}

} // namespace platform
