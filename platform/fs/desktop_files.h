#pragma once

// Files handed to the desktop: their URLs for other programs, whether they are still there, and
// the user's trash.

#include "platform/fs/file_operations.h"

#include <QByteArray>
#include <QUrl>

namespace platform {

// The file URL of a path (absolute), made from its bytes: a name that is not UTF-8 keeps its
// bytes, percent-encoded, so the program given the URL finds that very file.
QUrl fileUrl(const QByteArray &path);

// Whether `path` still names something that can be opened: a file, or a link whose target exists.
bool fileExists(const QByteArray &path);

// Moves `path` to the user's trash (the freedesktop trash, with its information file, so the
// desktop can put it back). A symbolic link goes itself, never what it points to; a folder fails
// (EISDIR), as it does for deleteFile. A name that the toolkit cannot hold as text fails (EILSEQ)
// and stays untouched: the toolkit's trash takes names as text, and its decoded form could name
// another file.
FileResult moveToTrash(const QByteArray &path);

} // namespace platform
