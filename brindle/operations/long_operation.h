#pragma once

// The shape every long operation (search, delete, copy, move) shares. It runs on the interface
// thread inside its handler, which hands the file system's calls to workers and waits for them
// with the window usable (events run while it waits); a cancel dialog is shown meanwhile, and
// the operation stops when the user cancels or the main window has closed. Only one long
// operation runs at a time: another would share the cancel state and the rows the first one is
// working on. The state of a window's long operations lives in one LongOperationState that the
// window owns (long_operation_state.h).

#include "brindle/logic/event_pump.h"
#include "brindle/operations/long_operation_state.h"
#include "platform/blocking_call.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class QWidget;
class TCancelDlg;

namespace brindle {

// Runs `call`, one call that may block on a file system, off the interface thread for a step
// that is no long operation (a rename, an export): events run while it waits; nothing when the
// window closed first (the call is abandoned and whatever it does later is not looked at).
template <typename Call>
std::optional<std::invoke_result_t<Call>> awaitCall(const LongOperationState &state, const QByteArray &subject,
                                                    Call call)
{
    EventPump pump(state.pumpPolicy);
    return platform::BlockingCall(state.calls, subject, std::move(call)).await([&] {
        pump.pumpIfDue();
        return state.terminating;
    });
}

// How long a walk cut short by the window's close lets the file call it gave up on stop at its
// next slice and remove its temporary file, before the program's end would cut the call off
// midway and leave the file behind: about a slice's time on a slow disk. A file system that does
// not answer holds the exit up no longer than that.
inline constexpr std::chrono::seconds CloseGrace{2};

// What becomes of a file call under way when the window's close gives up on it: dropped, or let
// go on for CloseGrace to tidy up (a copy removes its temporary file) before the program ends.
enum class OnClose { Drop, TidyUp };

class LongOperation {
public:
    // Begins a long operation of the window whose state is `state`: creates the cancel dialog
    // over `owner` (which sets OperationState to 1), captions it `caption` and shows it without
    // making it modal, active, so Escape works at once; pending events run once so it appears
    // before the first item. Nothing, and nothing changes, while another long operation runs.
    static std::unique_ptr<LongOperation> begin(QWidget *owner, LongOperationState &state,
                                                const QString &caption);
    // Destroys the dialog; the next long operation may begin.
    ~LongOperation();
    LongOperation(const LongOperation &) = delete;
    LongOperation &operator=(const LongOperation &) = delete;

    // The poll before each item: pumps pending events when due (see EventPump), then true when
    // the loop must stop: the window has closed or a stop was asked for.
    bool shouldStop();
    // Whether the next poll will run pending events, so a loop that lets the list fall behind
    // (rows removed in batches) can bring it up to date first.
    bool pumpDue() const { return m_pump.isDue(); }
    // The stop test alone, without pumping.
    bool stopRequested() const;
    // Runs pending events now, for a step that must show its latest state before it waits.
    void pumpNow() { m_pump.pumpNow(); }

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
                               .stop = pollWhileWaiting(beforePump),
                               .runEvents = [this, &beforePump] {
                                   if (beforePump)
                                       beforePump();
                                   m_pump.pumpWaiting();
                               },
                               .meanwhile = meanwhile};
        if (onClose == OnClose::TidyUp)
            wait.graceAfterStop = [this] { return m_state.terminating ? CloseGrace : std::chrono::milliseconds(0); };
        return platform::awaitRun(m_state.calls, std::move(subjects), std::move(call),
                                  [](const Result &result) { return !result; }, wait);
    }
    // How many times pending events have run: what was chosen before they ran may have changed.
    int pumpCount() const { return m_pump.pumpCount(); }

private:
    // The poll of an item while a call is waited for: `beforePump` when events are due, then
    // shouldStop().
    std::function<bool()> pollWhileWaiting(const std::function<void()> &beforePump)
    {
        return [this, &beforePump] {
            if (beforePump && pumpDue())
                beforePump();
            return shouldStop();
        };
    }

    LongOperation(QWidget *owner, LongOperationState &state, const QString &caption);

    LongOperationState &m_state;
    QPointer<TCancelDlg> m_dialog;
    EventPump m_pump;
};

} // namespace brindle
