#pragma once

// Files handed to the desktop: their URLs for other programs and whether they are still there.
// The user's trash is in trash.h.

#include <QByteArray>
#include <QUrl>

namespace platform {

// The file URL of a path (absolute), made from its bytes: a name that is not UTF-8 keeps its
// bytes, percent-encoded, so the program given the URL finds that very file.
QUrl fileUrl(const QByteArray &path);

// Whether `path` still names something that can be opened: a file, or a link whose target exists.
bool fileExists(const QByteArray &path);

} // namespace platform
