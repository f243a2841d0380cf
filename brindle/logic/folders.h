#pragma once

#include <QByteArray>
#include <QList>

namespace brindle {

// Whether a listing entry is a folder the tree shows: it has the directory attribute and its
// name is neither "." nor "..".
bool IsDir(const char *name, quint32 attributes);

// The names of the folders the tree shows below `path`, in listing order: entries kept by
// IsDir, without hidden and system ones. A folder that cannot be listed gives none.
QList<QByteArray> listSubfolders(const QByteArray &path);

// Whether `path` holds at least one folder the tree shows. Stops at the first one found.
bool HasSubs(const QByteArray &path);

// A folder the tree shows, and whether its node gets an expand button.
struct Subfolder {
    QByteArray name;
    bool hasSubs = false;
};

// The folders the tree shows below `path` (ending in '/'), in listing order, each with HasSubs
// of it: one folder read for the tree's expansion. A subfolder that is one of `mountPoints` is
// not probed and gets its button, as a drive does: the file system mounted there may never answer.
QList<Subfolder> readSubfolders(const QByteArray &path, const QList<QByteArray> &mountPoints);

} // namespace brindle
