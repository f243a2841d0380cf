#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// The process-wide temporary home that test_main sets up before any test runs: HOME and
// XDG_CONFIG_HOME point inside it, so no test can reach the real user's files or settings.
QString tempHome();

// Time zones as POSIX rules, which need no time-zone database (a minimal system has none, and a
// zone name it cannot find silently falls back to UTC). They carry today's rules for every year.
namespace zones {
inline constexpr char berlin[] = "CET-1CEST,M3.5.0,M10.5.0/3";
inline constexpr char newYork[] = "EST5EDT,M3.2.0,M11.1.0";
inline constexpr char kathmandu[] = "<+0545>-5:45";
inline constexpr char adelaide[] = "ACST-9:30ACDT,M10.1.0,M4.1.0/3";
inline constexpr char utc[] = "UTC0";
} // namespace zones

// Sets a time zone for the rest of the process (TZ plus tzset) and restores the previous one
// when destroyed.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *tz);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace testsupport
