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

} // namespace brindle
