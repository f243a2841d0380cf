#pragma once

namespace brindle {

class ResultModel;

// Removes rows of the result list in runs. Each removal shifts every row below the removed
// ones, so a walk from the bottom up that removes many neighbouring rows one at a time costs the
// square of the list's length; rows handed over here leave together when they are neighbours.
// A row handed over stays in the list until flush(), so flush before anything else reads or
// changes rows by index: a pump of events, a message box, the end of the walk (the destructor
// flushes too). Rows above the pending ones keep their indexes meanwhile.
class RowRemover {
public:
    explicit RowRemover(ResultModel &model) : m_model(model) {}
    ~RowRemover() { flush(); }
    RowRemover(const RowRemover &) = delete;
    RowRemover &operator=(const RowRemover &) = delete;

    // Marks `row` (its index now, with the pending rows still in the list) for removal. A row
    // that is not right above the pending run flushes the run first.
    void add(int row);
    // Removes the pending rows now.
    void flush();

private:
    ResultModel &m_model;
    int m_first = -1; // the pending run, first to last; none while m_first is -1
    int m_last = -1;
};

} // namespace brindle
