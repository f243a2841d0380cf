/*
 * Extends and compares paths as raw bytes, decoding them only for display.
 */
#include "platform/paths.h"

namespace platform {

void addSlash(QByteArray &path)
{
    if (!path.endsWith('/'))
        path.append('/');
}

bool samePath(const QByteArray &a, const QByteArray &b)
{
    // Nothing is normalised first: "/a" and "/a/" compare unequal.
    return a == b;
}

QString displayPath(const QByteArray &path)
{
    return QString::fromUtf8(path);
}

} // namespace platform
