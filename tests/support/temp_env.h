#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// The process-wide temporary home that test_main sets up before any test runs: HOME and
// XDG_CONFIG_HOME point inside it, so no test can reach the real user's files or settings.
QString tempHome();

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
