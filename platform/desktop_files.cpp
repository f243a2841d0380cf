/*
 * Works on paths as raw bytes, turning them into QString only for the trash.
 */
#include "platform/desktop_files.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

namespace platform {

QUrl fileUrl(const QByteArray &path)
{
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

bool fileExists(const QByteArray &path)
{
    struct stat status {};
    return !path.contains('\0') && ::stat(path.constData(), &status) == 0;
}

FileResult moveToTrash(const QByteArray &path)
{
    const QString name = QFile::decodeName(path);
    // Bytes that do not survive decoding and re-encoding would make QFile act on a different name.
    if (path.contains('\0') || QFile::encodeName(name) != path)
        return FileResult::failure(EILSEQ);
    QFile file(name);
    if (!file.moveToTrash())
        return FileResult::failure(EIO, file.errorString());
    return FileResult::success();
}

} // namespace platform
