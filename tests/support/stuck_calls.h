#pragma once

#include "support/test_calls.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <semaphore>

// Holds every blocking call whose subject (the path it touches) contains `marker` on its worker
// until released, as a file system that does not answer would; the first `letPass` such looks
// go on (a call that touches its file again midway is then held midway). While one exists, calls
// through testCalls() see it; the calls still held are let go when it goes.
class StuckCalls {
public:
    explicit StuckCalls(QByteArray marker = "stuck", int letPass = 0) : m_gate(std::make_shared<Gate>())
    {
        m_gate->letPass = letPass;
        testCalls()->setLook([gate = m_gate, marker](const QByteArray &subject) {
            if (!subject.contains(marker) || gate->letPass-- > 0)
                return;
            ++gate->held;
            // The waiting thread sleeps until an event comes: this one lets its stop test see
            // the call held, as a click on Cancel would come while a mount does not answer.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
            gate->open.acquire();
            --gate->held;
        });
    }
    ~StuckCalls()
    {
        testCalls()->setLook({});
        release();
    }
    StuckCalls(const StuckCalls &) = delete;
    StuckCalls &operator=(const StuckCalls &) = delete;

    // How many calls are being held now.
    int held() const { return m_gate->held; }
    // Lets the held calls, and any later one, go on.
    void release() { m_gate->open.release(1 << 20); }

    // Runs `action` once, at the first pump of events that finds a call held: while the
    // interface thread waits for a file system that does not answer, as a user's click would.
    // The watch ends with the timer given back.
    std::unique_ptr<QTimer> whenHeld(std::function<void()> action) const
    {
        auto poll = std::make_unique<QTimer>();
        QObject::connect(poll.get(), &QTimer::timeout, poll.get(),
                         [gate = m_gate, poll = poll.get(), action = std::move(action)] {
                             if (gate->held == 0)
                                 return;
                             poll->stop();
                             action();
                         });
        poll->start(0);
        return poll;
    }

private:
    struct Gate {
        std::counting_semaphore<(1 << 30)> open{0};
        std::atomic<int> held{0};
        std::atomic<int> letPass{0};
    };
    std::shared_ptr<Gate> m_gate;
};
