/*
 * Runs Qt's pending events from inside long loops, spacing the pumps by what the last one cost.
 * isDue compares the time since the last pump with m_waitNs, which pumpNow sets anew each time.
 * pumpWaiting restarts that clock but keeps the wait, as its own time includes sleep.
 */
#include "brindle/logic/event_pump.h"

#include <QCoreApplication>

#include <algorithm>

namespace brindle {

EventPump::EventPump(PumpPolicy policy, std::chrono::milliseconds interval)
    : m_policy(policy), m_intervalNs(std::chrono::nanoseconds(interval).count()), m_waitNs(m_intervalNs)
{
    m_sinceLastPump.start();
}

bool EventPump::isDue() const
{
    return m_policy == PumpPolicy::EveryPoll || m_sinceLastPump.nsecsElapsed() >= m_waitNs;
}

std::chrono::steady_clock::time_point EventPump::dueAt() const
{
    const auto now = std::chrono::steady_clock::now();
    if (m_policy == PumpPolicy::EveryPoll)
        return now;
    return now + std::chrono::nanoseconds(m_waitNs - m_sinceLastPump.nsecsElapsed());
}

void EventPump::setInterval(std::chrono::milliseconds interval)
{
    m_intervalNs = std::chrono::nanoseconds(interval).count();
    // A longer interval applies to the current wait at once, a shorter one only after the next
    // pumpNow.
    m_waitNs = std::max(m_waitNs, m_intervalNs);
}

bool EventPump::pumpIfDue()
{
    if (!isDue())
        return false;
    pumpNow();
    return true;
}

void EventPump::pumpNow()
{
    QElapsedTimer cost;
    cost.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ++m_pumps;
    const qint64 spent = cost.nsecsElapsed();
    // An interval above MaxInterval raises the cap with it, since std::clamp needs its low bound
    // not to exceed the high one.
    const qint64 cap = std::max(m_intervalNs, qint64(std::chrono::nanoseconds(MaxInterval).count()));
    // At the default interval a pump of 2 ms gives a wait of 8 ms, and one of 20 ms gives 30.
    m_waitNs = std::clamp(4 * spent, m_intervalNs, cap);
    m_sinceLastPump.restart();
}

void EventPump::paintPending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void EventPump::pumpWaiting()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    ++m_pumps;
    m_sinceLastPump.restart();
}

} // namespace brindle
