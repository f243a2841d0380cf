#pragma once

// The shape every long operation (search, delete, copy, move) shares. It runs on the interface
// thread inside its handler, which hands the file system's calls to workers and waits for them
// with the window usable (events run while it waits); a cancel dialog is shown meanwhile, and
// the operation stops when the user cancels or the main window has closed. Only one long
// operation runs at a time: another would share the cancel state and the rows the first one is
// working on. The state of a window's long operations lives in one LongOperationState that the
// window owns (long_operation_state.h).

#include "brindle/logic/operation_loop.h"
#include "brindle/operations/long_operation_state.h"
#include "platform/blocking_call.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <type_traits>

class QWidget;
class TCancelDlg;

namespace brindle {

// Runs `call`, one call that may block on a file system, off the interface thread for a step
// that is no long operation (a rename, an export): events run while it waits, the window
// counting as busy; nothing when the window closed first (the call is abandoned and whatever it
// does later is not looked at).
template <typename Call>
std::optional<std::invoke_result_t<Call>> awaitCall(LongOperationState &state, const QByteArray &subject, Call call)
{
    const FileSystemWait waiting(state);
    EventPump pump(state.pumpPolicy);
    return platform::BlockingCall(state.calls, subject, std::move(call)).await([&] {
        pump.pumpIfDue();
        return state.terminating;
    });
}

class LongOperation : public OperationLoop {
public:
    // Begins a long operation of the window whose state is `state`: creates the cancel dialog
    // over `owner` (which sets OperationState to 1), captions it `caption` and shows it without
    // making it modal, active, so Escape works at once; pending events run once so it appears
    // before the first item. Nothing, and nothing changes, while another long operation runs or
    // a command waits on the file system.
    static std::unique_ptr<LongOperation> begin(QWidget *owner, LongOperationState &state,
                                                const QString &caption);
    // Destroys the dialog; the next long operation may begin.
    ~LongOperation();
    LongOperation(const LongOperation &) = delete;
    LongOperation &operator=(const LongOperation &) = delete;

private:
    LongOperation(QWidget *owner, LongOperationState &state, const QString &caption);

    LongOperationState &m_state;
    FileSystemWait m_waiting;
    QPointer<TCancelDlg> m_dialog;
};

} // namespace brindle
