#pragma once

#include "platform/blocking_call.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <semaphore>

// Holds every blocking call whose subject (the path it touches) contains `marker` on its worker
// until released, as a file system that does not answer would. While one exists, calls through
// platform::BlockingCall see it; the calls still held are let go when it goes.
class StuckCalls {
public:
    explicit StuckCalls(QByteArray marker = "stuck") : m_gate(std::make_shared<Gate>())
    {
        platform::setBlockingCallHookForTesting([gate = m_gate, marker](const QByteArray &subject) {
            if (!subject.contains(marker))
                return;
            ++gate->held;
            gate->open.acquire();
            --gate->held;
        });
    }
    ~StuckCalls()
    {
        platform::setBlockingCallHookForTesting({});
        release();
    }
    StuckCalls(const StuckCalls &) = delete;
    StuckCalls &operator=(const StuckCalls &) = delete;

    // How many calls are being held now.
    int held() const { return m_gate->held; }
    // Lets the held calls, and any later one, go on.
    void release() { m_gate->open.release(1 << 20); }

private:
    struct Gate {
        std::counting_semaphore<(1 << 30)> open{0};
        std::atomic<int> held{0};
    };
    std::shared_ptr<Gate> m_gate;
};
