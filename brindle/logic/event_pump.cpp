#include "brindle/logic/event_pump.h"

#include <QCoreApplication>

namespace brindle {

EventPump::EventPump(std::chrono::milliseconds interval)
    : m_intervalNs(std::chrono::nanoseconds(interval).count())
{
    m_sinceLastPump.start();
}

bool EventPump::pumpIfDue()
{
    if (m_sinceLastPump.nsecsElapsed() < m_intervalNs)
        return false;
    pumpNow();
    return true;
}

void EventPump::pumpNow()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_sinceLastPump.restart();
}

} // namespace brindle
