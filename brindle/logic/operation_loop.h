#pragma once

// The loop of a long operation without its dialog: the poll before each item, the pump of
// pending events, and the runs of file calls waited for with the window usable. A long
// operation of the window (LongOperation) is one, with its cancel dialog; a file job's tests
// drive one of their own.

#include "brindle/logic/event_pump.h"
#include "platform/blocking_call.h"

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace brindle {

// How long a walk cut short by the window's close lets the file call it gave up on stop at its
// next slice and remove its temporary file, before the program's end would cut the call off
// midway and leave the file behind: about a slice's time on a slow disk. A file system that does
// not answer holds the exit up no longer than that.
inline constexpr std::chrono::seconds CloseGrace{2};

// What becomes of a file call under way when the window's close gives up on it: dropped, or let
// go on for CloseGrace to tidy up (a copy removes its temporary file) before the program ends.
enum class OnClose { Drop, TidyUp };

class OperationLoop {
public:
    // Its calls run through `calls`; `closing` tells that the window has closed, `cancelled`
    // that a stop was asked for.
    OperationLoop(platform::Executor calls, PumpPolicy policy, std::function<bool()> closing,
                  std::function<bool()> cancelled)
        : m_calls(std::move(calls)), m_pump(policy), m_closing(std::move(closing)), m_cancelled(std::move(cancelled))
    {
    }

    // Where its calls run.
    const platform::Executor &calls() const { return m_calls; }

    // The poll before each item: pumps pending events when due (see EventPump), then true when
    // the loop must stop: the window has closed or a stop was asked for.
    bool shouldStop()
    {
        m_pump.pumpIfDue();
        return stopRequested();
    }
    // Whether the next poll will run pending events, so a loop that lets the list fall behind
    // (rows removed in batches) can bring it up to date first.
    bool pumpDue() const { return m_pump.isDue(); }
    // The stop test alone, without pumping.
    bool stopRequested() const { return m_closing() || m_cancelled(); }
    // Whether the window has closed.
    bool closing() const { return m_closing(); }
    // Runs pending events now, for a step that must show its latest state before it waits.
    void pumpNow() { m_pump.pumpNow(); }
    // Paints what waits to be painted, running no other event (see EventPump::paintPending).
    void paintPending() { EventPump::paintPending(); }
    // How many times pending events have run: what was chosen before they ran may have changed.
    int pumpCount() const { return m_pump.pumpCount(); }
    // Runs pending events no more often than every `interval` from now on.
    void setPumpInterval(std::chrono::milliseconds interval) { m_pump.setInterval(interval); }

    // Runs `call` for each of `subjects`, files' calls that may block on a file system (a delete,
    // a copy, a move), in order off the interface thread in one hand-over (see
    // platform::awaitRun), waiting with the poll of an item: events run when due and as they
    // arrive, after `beforePump` for a loop that lets the list fall behind. The run ends after a
    // failed call, before any further call once events are due, and on a stop. Gives the
    // results of the calls that returned, in order; fewer than the subjects when it ended early.
    // `meanwhile` runs once the worker has the run, before any event can run.
    template <typename Call>
    auto awaitRun(std::vector<QByteArray> subjects, Call call, const std::function<void()> &beforePump,
                  const std::function<void()> &meanwhile = {}, OnClose onClose = OnClose::Drop)
    {
        using Result = platform::RunCallResult<Call>;
        platform::RunWait wait{.until = m_pump.dueAt(),
                               .stop =
                                   [this, &beforePump] {
                                       if (beforePump && pumpDue())
                                           beforePump();
                                       return shouldStop();
                                   },
                               .runEvents =
                                   [this, &beforePump] {
                                       if (beforePump)
                                           beforePump();
                                       m_pump.pumpWaiting();
                                   },
                               .meanwhile = meanwhile};
        if (onClose == OnClose::TidyUp)
            wait.graceAfterStop = [this] { return closing() ? CloseGrace : std::chrono::milliseconds(0); };
        return platform::awaitRun(m_calls, std::move(subjects), std::move(call),
                                  [](const Result &result) { return !result; }, wait);
    }

private:
    platform::Executor m_calls;
    EventPump m_pump;
    std::function<bool()> m_closing;
    std::function<bool()> m_cancelled;
};

} // namespace brindle
