/*
 * Brackets a long operation with its busy mark and its cancel dialog. m_waiting is set before the
 * dialog exists, so a command started by the events the constructor pumps finds busy() true and
 * gets null from begin().
 */
#include "brindle/operations/long_operation.h"

#include "brindle/forms/cancel_dlg.h"

namespace brindle {

std::unique_ptr<LongOperation> LongOperation::begin(QWidget *owner, LongOperationState &state,
                                                    const QString &caption)
{
    if (state.busy())
        return nullptr;
    return std::unique_ptr<LongOperation>(new LongOperation(owner, state, caption));
}

LongOperation::LongOperation(QWidget *owner, LongOperationState &state, const QString &caption)
    : OperationLoop(
          state.calls, state.pumpPolicy, [&state] { return state.terminating; },
          [&state] { return state.OperationState == OperationCancelled; }),
      m_state(state), m_waiting(state), m_dialog(new TCancelDlg(owner, state.OperationState))
{
    m_state.running = true;
    m_dialog->setWindowTitle(caption);
    m_dialog->show();
    m_dialog->activateWindow();
    // The dialog is on screen and takes keys before the first item is handled.
    pumpNow();
}

LongOperation::~LongOperation()
{
    // The pointer is null if the dialog was already destroyed, and the delete then does nothing.
    delete m_dialog.data();
    m_state.running = false;
}

} // namespace brindle
