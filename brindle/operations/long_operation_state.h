#pragma once

#include "brindle/logic/event_pump.h"
#include "platform/blocking_call.h"

#include <QtGlobal>

#include <functional>

namespace brindle {

enum OperationStateValue : qint32 {
    OperationIdle = 0,
    OperationRunning = 1,
    OperationCancelled = 2,
};

struct SearchRun;

// The facts about the long operations of one window, owned by it.
struct LongOperationState {
    // The cancel protocol: 0 before the first long operation, 1 from the moment a cancel dialog
    // is created, 2 once a stop is asked for (the dialog's Cancel or Escape, or the operation
    // itself, as the search's page pause does). It is never set back to 0, and keeps 1 or 2
    // after the operation until the next one begins.
    qint32 OperationState = OperationIdle;
    // A long operation runs. Only one runs at a time: another would share the cancel state and
    // the rows the first one is working on.
    bool running = false;
    // The commands waiting on the file system now, a long operation among them (see
    // FileSystemWait). While one waits no other command that acts on files or starts a search
    // begins: its wait would stack on the first, which could then not end before it.
    int waits = 0;
    // Runs when busy() changes, so the window shows those commands disabled meanwhile.
    std::function<void()> busyChanged;
    // The window has closed: every long loop stops at its next poll and the handler then ends
    // quietly, showing nothing more.
    bool terminating = false;
    // The search running now, if any.
    SearchRun *search = nullptr;
    // When the loops run pending events; the window's services say.
    PumpPolicy pumpPolicy = PumpPolicy::WhenDue;
    // Where the calls that may block on a file system run; the window's services say.
    platform::Executor calls = platform::workerPool();

    bool busy() const { return waits > 0; }
};

// Marks a command of the window as waiting on the file system for as long as it lives.
class FileSystemWait {
public:
    explicit FileSystemWait(LongOperationState &state) : m_state(state)
    {
        if (m_state.waits++ == 0 && m_state.busyChanged)
            m_state.busyChanged();
    }
    ~FileSystemWait()
    {
        if (--m_state.waits == 0 && m_state.busyChanged)
            m_state.busyChanged();
    }
    FileSystemWait(const FileSystemWait &) = delete;
    FileSystemWait &operator=(const FileSystemWait &) = delete;

private:
    LongOperationState &m_state;
};

} // namespace brindle
