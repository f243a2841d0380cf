/*
 * Reads the home folder from the environment and switches the process's time zone for a scope.
 */
#include "temp_env.h"

#include <QDir>

#include <cstdlib>
#include <ctime>

namespace testsupport {

QString tempHome()
{
    return QDir::fromNativeSeparators(QString::fromLocal8Bit(qgetenv("HOME")));
}

ScopedTimeZone::ScopedTimeZone(const char *tz)
    : m_previous(qgetenv("TZ")), m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", tz);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    // An empty TZ differs from an unset one, hence the flag.
    if (m_hadPrevious)
        qputenv("TZ", m_previous);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace testsupport
