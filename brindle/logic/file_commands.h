#pragma once

// Paths and texts that the commands on found files (delete, copy, move) share.

#include <QByteArray>
#include <QString>

namespace brindle {

// The name part of a path: the bytes after its last "/". A ":" is an ordinary character of a
// file name here, so "a:b.txt" keeps its whole name.
QByteArray fileNamePart(const QByteArray &path);

// The folder part of a path: the bytes before its last "/", or "/" for a file in the root.
QByteArray folderPart(const QByteArray &path);

// Where a copy or move of `source` into `folder` goes: the folder, exactly one "/", and the
// source's name part. `folder` is a drive's mount point (ending in "/") or a folder path.
QByteArray transferTarget(QByteArray folder, const QByteArray &source);

// What a question and the cancel dialog call the files a command works on: with exactly one,
// its path as text; otherwise their number followed by " selected files".
QString subjectText(qsizetype count, const QByteArray &onlyPath);

} // namespace brindle
