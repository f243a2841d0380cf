#include "platform/fs/desktop_files.h"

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
    if (path.contains('\0') || QFile::encodeName(name) != path)
        return FileResult::failure(EILSEQ);
    // As Delete, only an entry that is not a folder: a folder put in a found file's place since
    // the search goes nowhere.
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode))
        return FileResult::failure(EISDIR);
    QFile file(name);
    if (!file.moveToTrash())
        return FileResult::failure(EIO, file.errorString());
    return FileResult::success();
}

} // namespace platform
