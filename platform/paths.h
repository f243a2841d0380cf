#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Appends "/" to `path` unless it already ends in one. Callers pass a non-empty path; an empty
// one becomes "/".
void addSlash(QByteArray &path);

// Whether two paths name the same folder by the file system's rule: bytes compared exactly,
// so case matters (/data/A and /data/a are different folders).
bool samePath(const QByteArray &a, const QByteArray &b);

// A path or name as text for the screen. Bytes that are not valid UTF-8 show as U+FFFD; the
// bytes themselves are kept wherever the path is used.
QString displayPath(const QByteArray &path);

} // namespace platform
