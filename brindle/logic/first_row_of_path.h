#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

namespace brindle {

class ResultModel;

// Finds the first row from the top whose path is a given one, for the walk over the copy list,
// which removes the row of each file it moves. A search from the top for each file would make a
// long walk cost the square of its length, so one pass at the start notes the first row of each
// path the walk may ask for. While rows only go away, a noted row stays the first of its path;
// the walk's own removal of it sends the next question for that path to a search from the top,
// as does any other change to the rows (a rename, a sort, a new search) for every path.
class FirstRowOfPath {
public:
    FirstRowOfPath(const ResultModel &model, const QList<QByteArray> &paths);
    FirstRowOfPath(const FirstRowOfPath &) = delete;
    FirstRowOfPath &operator=(const FirstRowOfPath &) = delete;

    // The row, or -1 when no row has `path`.
    int find(const QByteArray &path);

private:
    struct Noted {
        quint64 id;
        int row; // -1: no row has the path
    };
    const ResultModel &m_model;
    QHash<QByteArray, Noted> m_first;
    bool m_stale = false;
    QObject m_connections; // the context of the model's connections, which end with it
};

} // namespace brindle
