#pragma once

#include <QElapsedTimer>

#include <chrono>

namespace brindle {

// Runs pending events from inside a long loop on the interface thread, cheaply. An idle pump
// costs about a microsecond, so pumping before every item of a fast walk would dominate it;
// instead a poll only reads the clock, and events run once the interval has passed. Input then
// waits at most one interval, which keeps a click on Cancel well inside what the eye notices.
class EventPump {
public:
    static constexpr std::chrono::milliseconds DefaultInterval{4};

    explicit EventPump(std::chrono::milliseconds interval = DefaultInterval);

    // Runs the pending events when the interval has passed since they last ran; true when it did.
    bool pumpIfDue();
    // Runs the pending events now.
    void pumpNow();

private:
    QElapsedTimer m_sinceLastPump;
    qint64 m_intervalNs;
};

} // namespace brindle
