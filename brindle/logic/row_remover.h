#pragma once

#include <QElapsedTimer>

#include <vector>

namespace brindle {

class ResultModel;

// Removes rows of the result list in runs, at a capped rate. Each removal shifts every row below
// the removed ones, so a walk from the bottom up that removed its rows one at a time would cost
// the square of the list's length; rows handed over here leave together when they are
// neighbours, and no more often than the model's removal interval (flushIfDue). Pending rows stay
// in the list meanwhile, also while events run: the remover knows them by id, so a sort in a
// nested event moves them harmlessly. Flush before a message box, so the user sees the list as it
// is; the destructor flushes too.
class RowRemover {
public:
    explicit RowRemover(ResultModel &model);
    ~RowRemover() { flush(); }
    RowRemover(const RowRemover &) = delete;
    RowRemover &operator=(const RowRemover &) = delete;

    // Marks `row` (its index now, with the pending rows still in the list) for removal. A row
    // that is not right above the pending run flushes the run first.
    void add(int row);
    // Removes the pending rows now.
    void flush();
    // Removes the pending rows once they have waited the model's removal interval.
    void flushIfDue();

private:
    ResultModel &m_model;
    int m_first = -1; // the pending run, first to last, where it was when handed over
    int m_last = -1;
    std::vector<quint64> m_ids; // of the pending rows, from m_last up to m_first
    QElapsedTimer m_sinceFlush;
};

} // namespace brindle
