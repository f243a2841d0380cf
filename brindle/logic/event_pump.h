#pragma once

#include <QElapsedTimer>

#include <chrono>

namespace brindle {

// When a loop's polls run the pending events: once the wait is over, or (tests) at every poll,
// so that an event posted during a walk runs at its next entry, whatever the clock says.
enum class PumpPolicy { WhenDue, EveryPoll };

// Runs pending events from inside a long loop on the interface thread, cheaply. An idle pump
// costs about a microsecond, so pumping before every item of a fast walk would dominate it;
// instead a poll only reads the clock, and events run once an interval has passed. A pump that
// had work to do (new rows laid out and painted) lengthens the wait before the next one to
// four times its own cost, so the interface takes at most about a fifth of the time; the
// wait never exceeds MaxInterval, so a click on Cancel still counts within a few frames.
class EventPump {
public:
    static constexpr std::chrono::milliseconds DefaultInterval{4};
    static constexpr std::chrono::milliseconds MaxInterval{30};

    explicit EventPump(PumpPolicy policy = PumpPolicy::WhenDue,
                       std::chrono::milliseconds interval = DefaultInterval);

    // Whether the wait since the pending events last ran is over.
    bool isDue() const;
    // When the wait since the pending events last ran is over (now, or before, once it is).
    std::chrono::steady_clock::time_point dueAt() const;
    // The shortest wait between two pumps from now on.
    void setInterval(std::chrono::milliseconds interval);
    // Runs the pending events when the wait since they last ran is over; true when it did.
    bool pumpIfDue();
    // Runs the pending events now.
    void pumpNow();
    // Sleeps until events arrive (or the thread's event dispatcher is woken), then runs them:
    // for a loop that waits for a call on another thread.
    void pumpWaiting();
    // Paints what waits to be painted and runs no other event, so it changes nothing the user
    // sees but the picture: for a loop whose worker is busy meanwhile, leaving less for the next
    // pump, which the worker waits for. It counts as no pump.
    static void paintPending();
    // How many times the pending events have run.
    int pumpCount() const { return m_pumps; }

private:
    PumpPolicy m_policy;
    QElapsedTimer m_sinceLastPump;
    qint64 m_intervalNs;
    qint64 m_waitNs;
    int m_pumps = 0;
};

} // namespace brindle
