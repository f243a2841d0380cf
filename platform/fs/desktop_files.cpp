/*
 * Builds URLs from raw path bytes and checks paths with stat.
 */
#include "platform/fs/desktop_files.h"

#include <sys/stat.h>

namespace platform {

QUrl fileUrl(const QByteArray &path)
{
    // Slashes stay literal, while "a%b" becomes "a%25b".
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

bool fileExists(const QByteArray &path)
{
    // A NUL inside the path would make stat test only the part before it.
    struct stat status {};
    return !path.contains('\0') && ::stat(path.constData(), &status) == 0;
}

} // namespace platform
