#pragma once

#include "platform/com/hresult.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace com {

// Whether the library a class registration names may be loaded, and from where.
struct LibraryCheck {
    HRESULT result = PCOM_S_OK;
    QByteArray path;    // on success: the library's canonical path, the one to load
    std::string reason; // on failure: what is wrong with the registered path ("is not an absolute path")
};

// Checks the registered text of a library before anything loads it. It must be an absolute path
// (PCOM_CO_E_BAD_PATH otherwise: a relative one names a different file in each current folder,
// a bare name is looked up along the library search path) to an existing file
// (PCOM_CO_E_DLLNOTFOUND when nothing is there) that can be reached and is a regular file
// (PCOM_CO_E_ERRORINDLL). Neither the file nor any folder above it may let another user replace
// it (PCOM_E_ACCESSDENIED): each must be owned by the current user or root, and none writable by
// group or others, except a folder with the sticky bit, where only a file's owner may replace it.
LibraryCheck checkRegisteredLibrary(const QString &registered);

} // namespace com
