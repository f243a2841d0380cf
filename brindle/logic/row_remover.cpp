#include "brindle/logic/row_remover.h"

#include "brindle/logic/result_model.h"

#include <algorithm>
#include <functional>

namespace brindle {

RowRemover::RowRemover(ResultModel &model) : m_model(model)
{
    m_sinceFlush.start();
}

void RowRemover::add(int row)
{
    const quint64 id = m_model.idAt(row);
    if (!m_ids.empty() && row == m_first - 1) {
        m_first = row;
        m_ids.push_back(id);
        return;
    }
    // A row below the pending run moves up once the run is gone.
    if (!m_ids.empty() && row > m_last)
        row -= m_last - m_first + 1;
    flush();
    m_first = m_last = row;
    m_ids = {id};
}

void RowRemover::flush()
{
    m_sinceFlush.restart();
    if (m_ids.empty())
        return;
    const auto inPlace = [this] {
        for (std::size_t i = 0; i < m_ids.size(); ++i) {
            const int row = m_last - int(i);
            if (row >= m_model.rowCount() || m_model.idAt(row) != m_ids[i])
                return false;
        }
        return true;
    };
    if (inPlace()) {
        m_model.removeRows(m_first, m_last - m_first + 1);
    } else {
        // Nested events put the rows elsewhere: each is found again and the runs they now form
        // go, the lowest first, so the rows still to go keep their places.
        std::vector<int> rows;
        for (std::size_t i = 0; i < m_ids.size(); ++i) {
            const int row = m_model.rowOfId(m_ids[i], m_last - int(i));
            if (row >= 0)
                rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (std::size_t top = 0; top < rows.size();) {
            std::size_t bottom = top; // rows descend: the run goes from rows[bottom] to rows[top]
            while (bottom + 1 < rows.size() && rows[bottom + 1] == rows[bottom] - 1)
                ++bottom;
            m_model.removeRows(rows[bottom], int(bottom - top) + 1);
            top = bottom + 1;
        }
    }
    m_ids.clear();
    m_first = m_last = -1;
}

void RowRemover::flushIfDue()
{
    if (m_sinceFlush.elapsed() >= m_model.removalInterval())
        flush();
}

} // namespace brindle
