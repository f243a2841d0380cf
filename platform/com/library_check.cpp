#include "platform/com/library_check.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace com {

namespace {

LibraryCheck refused(HRESULT result, std::string reason)
{
    return {result, {}, std::move(reason)};
}

// How another user could replace the file or folder with this status, or empty when only the
// current user or root could.
std::string replaceableBecause(const struct stat &status, bool folder)
{
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return "owned by another user (uid " + std::to_string(status.st_uid) + ")";
    const bool othersWrite = status.st_mode & (S_IWGRP | S_IWOTH);
    if (othersWrite && !(folder && (status.st_mode & S_ISVTX)))
        return "writable by other users";
    return {};
}

} // namespace

LibraryCheck checkRegisteredLibrary(const QString &registered)
{
    const QByteArray path = QFile::encodeName(registered);
    if (!path.startsWith('/'))
        return refused(PCOM_CO_E_BAD_PATH, path.contains('/')
                           ? "is not an absolute path (it would name a different file in each current folder)"
                           : "is not an absolute path (it would be looked up along the library search path)");

    // The canonical path has no links left to swap, so what is checked below is what loads.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    if (!resolved) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return refused(PCOM_CO_E_DLLNOTFOUND, "does not exist");
        return refused(PCOM_CO_E_ERRORINDLL, std::string("cannot be reached: ") + std::strerror(error));
    }
    const QByteArray canonical(resolved.get());
    struct stat status;
    if (::stat(canonical.constData(), &status) != 0)
        return refused(PCOM_CO_E_ERRORINDLL, std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return refused(PCOM_CO_E_ERRORINDLL, "is not a regular file");
    if (const std::string why = replaceableBecause(status, false); !why.empty())
        return refused(PCOM_E_ACCESSDENIED, "is " + why);

    // Whoever may write a folder on the way may rename the library's folder and put another in its place.
    QByteArray folder = canonical;
    do {
        folder.truncate(qMax(folder.lastIndexOf('/'), 1));
        if (::stat(folder.constData(), &status) != 0)
            return refused(PCOM_CO_E_ERRORINDLL, "lies in the folder " + folder.toStdString()
                               + ", which cannot be read: " + std::strerror(errno));
        if (const std::string why = replaceableBecause(status, true); !why.empty())
            return refused(PCOM_E_ACCESSDENIED, "lies in the folder " + folder.toStdString() + ", which is " + why);
    } while (folder != "/");
    return {PCOM_S_OK, canonical, {}};
}

} // namespace com
