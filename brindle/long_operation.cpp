/*
 * Lets one long operation run at a time behind a cancel dialog. begin() hands out the object only
 * while none is running, and destroying it removes the dialog and allows the next. The work calls
 * shouldStop() between items, which keeps the dialog answering and reports a cancel or the end of
 * the application.
 */
#include "brindle/long_operation.h"

#include "brindle/cancel_dlg.h"

namespace brindle {

namespace {

bool s_terminating = false;
bool s_running = false;

} // namespace

bool applicationTerminating()
{
    return s_terminating;
}

void setApplicationTerminating(bool terminating)
{
    s_terminating = terminating;
}

bool LongOperation::isRunning()
{
    return s_running;
}

std::unique_ptr<LongOperation> LongOperation::begin(QWidget *owner, qint32 &operationState,
                                                    const QString &caption)
{
    // The caller has to check for null, which means that another operation is still running.
    if (s_running)
        return nullptr;
    return std::unique_ptr<LongOperation>(new LongOperation(owner, operationState, caption));
}

LongOperation::LongOperation(QWidget *owner, qint32 &operationState, const QString &caption)
    : m_operationState(operationState), m_dialog(new TCancelDlg(owner, operationState))
{
    s_running = true;
    m_dialog->setWindowTitle(caption);
    m_dialog->show();
    m_dialog->activateWindow();
    // The dialog is on screen and takes keys before the first item is handled.
    m_pump.pumpNow();
}

LongOperation::~LongOperation()
{
    delete m_dialog.data();
    s_running = false;
}

bool LongOperation::shouldStop()
{
    // Pumped before the test, so a cancel handled just now stops the work in this same call.
    m_pump.pumpIfDue();
    return stopRequested();
}

bool LongOperation::stopRequested() const
{
    return applicationTerminating() || m_operationState == OperationCancelled;
}

} // namespace brindle
