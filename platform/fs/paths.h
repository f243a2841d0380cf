#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// Appends "/" to `path` unless it already ends in one. Callers pass a non-empty path; an empty
// one becomes "/".
void addSlash(QByteArray &path);

// `path` (absolute) with its "." steps, empty steps and trailing "/" dropped and each ".."
// taking away the step before it, as a shell's cd reads it.
QByteArray cleanAbsolutePath(const QByteArray &path);

// Whether two paths name the same folder by the file system's rule: bytes compared exactly,
// so case matters (/data/A and /data/a are different folders).
bool samePath(const QByteArray &a, const QByteArray &b);

// A path or name as text for the screen, for every caption and question that shows one, such
// that no two different paths ever show the same text. A byte that is not part of valid UTF-8
// shows as \xHH, a backslash as \\, and every character that could hide, split or reorder the
// text (Unicode's control, format and line and paragraph separator characters) as an escape:
// \t, \n and \r, \xHH below U+0080, \uHHHH, or \UHHHHHHHH beyond U+FFFF. So "\u202Etxt.exe"
// cannot pass for "exe.txt". The bytes themselves are kept wherever the path is used.
QString displayPath(const QByteArray &path);
// Whether displayPath shows `bytes` as they are, a character a byte: printable ASCII without a
// backslash.
bool displaysAsIs(QByteArrayView bytes);

// A path as text that names exactly that file, for the clipboard and a drag's plain text: the
// path itself where it is valid UTF-8 without a character that displayPath escapes, otherwise
// the path in a shell's $'...' quoting, which a shell reads back as exactly its bytes.
QString exactPathText(const QByteArray &path);

} // namespace platform
