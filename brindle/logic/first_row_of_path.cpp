/*
 * Answers where a path's first row is from notes made in one pass, each holding a row id and the
 * row as a hint. Once the model reports a rename, sort, reset or insertion, the notes are given up
 * for good and each question searches the model.
 */
#include "brindle/logic/first_row_of_path.h"

#include "brindle/logic/result_model.h"

namespace brindle {

FirstRowOfPath::FirstRowOfPath(const ResultModel &model, const QList<QByteArray> &paths) : m_model(model)
{
    for (const QByteArray &path : paths)
        m_first.insert(path, {0, -1});
    for (int row = 0, count = model.rowCount(); row < count; ++row) {
        const auto it = m_first.find(model.pathAt(row));
        // Only a path still at -1 is filled, so the topmost of several rows wins.
        if (it != m_first.end() && it->row < 0)
            *it = {model.idAt(row), row};
    }
    // Removals need no connection, since the id still finds a row that moved up.
    const auto stale = [this] { m_stale = true; };
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_connections, [this](const QModelIndex &topLeft) {
        if (topLeft.column() == int(ResultColumn::Name))
            m_stale = true;
    });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_connections, stale);
    QObject::connect(&model, &QAbstractItemModel::modelReset, &m_connections, stale);
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_connections, stale);
}

int FirstRowOfPath::find(const QByteArray &path)
{
    if (m_stale)
        return m_model.rowOfPath(path);
    // Until the notes are stale, a path not given to the constructor gets -1 even if a row has it.
    const auto it = m_first.find(path);
    if (it == m_first.end() || it->row < 0)
        return -1;
    const int row = m_model.rowOfId(it->id, it->row);
    if (row >= 0)
        return row;
    // The noted row went; another row of the same path may follow it.
    const int next = m_model.rowOfPath(path);
    *it = next >= 0 ? Noted{m_model.idAt(next), next} : Noted{0, -1};
    return next;
}

} // namespace brindle
