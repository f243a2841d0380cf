#pragma once

#include <QDateTime>

#include <functional>

namespace platform {

// The wall clock the programs read for "today" and the current year. Tests replace it.
QDateTime currentDateTime();

// Replaces the clock; an empty function restores the real one.
void setClockForTesting(std::function<QDateTime()> clock);

} // namespace platform
