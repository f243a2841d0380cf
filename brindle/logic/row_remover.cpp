#include "brindle/logic/row_remover.h"

#include "brindle/logic/result_model.h"

namespace brindle {

void RowRemover::add(int row)
{
    if (m_first >= 0 && row == m_first - 1) {
        m_first = row;
        return;
    }
    // A row below the pending run moves up once the run is gone.
    if (m_first >= 0 && row > m_last)
        row -= m_last - m_first + 1;
    flush();
    m_first = m_last = row;
}

void RowRemover::flush()
{
    if (m_first < 0)
        return;
    m_model.removeRows(m_first, m_last - m_first + 1);
    m_first = m_last = -1;
}

} // namespace brindle
