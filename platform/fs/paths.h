#pragma once

#include <QByteArray>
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

// A path or name as text for the screen, for every caption and question that shows one. Bytes
// that are not valid UTF-8 show as U+FFFD, and characters that could make a name look like
// another show escaped (see visibleText); the bytes themselves are kept wherever the path is used.
QString displayPath(const QByteArray &path);

// `text` with the characters that would split it or change how it reads shown as visible
// escapes: the control characters (tab as \t, newline as \n, carriage return as \r, the others
// as \xHH, escape as \x1B) and the bidirectional embeddings, overrides and isolates (U+202A to
// U+202E, U+2066 to U+2069, as \u202E), so that "\u202Etxt.exe" cannot pass for "exe.txt".
QString visibleText(const QString &text);

} // namespace platform
