#pragma once

#include "brindle/logic/result_sort.h"

#include <QItemSelection>
#include <QObject>
#include <QTimer>

#include <utility>
#include <vector>

class QItemSelectionModel;

namespace brindle {

// Puts the rows of a result list in a sort's order, each selected row staying selected and the
// current row current. The selection is carried across as runs of rows rather than as one
// tracked index per selected row, which would cost more than the sort itself for a large one.
//
// Even so, Qt's selection costs a fraction of a microsecond a run to make, move or drop (its
// corners are indexes that the model keeps track of), and a hundred thousand runs handled at
// once would stop the window for a tenth of a second. Where the runs are many, the work is
// spread over turns of the event loop, a few thousand runs a turn: the old runs are dropped, the
// rows take the new order, the new runs are made and then selected together. Meanwhile the list
// has no selection and is best not painted (pending(), done()). What is left is done at once
// before input reaches any object, so that nothing the user does meets the list in between.
// Should rows go, move or all be replaced before the rows have taken the order, they keep the
// order they have, with their selection; after, the rest of the selection is made at once. The
// same rows stay selected, so the selection model's signals are held back throughout: those who
// count the selected rows keep their count.
class ListReorder : public QObject {
    Q_OBJECT

public:
    ListReorder(ResultModel &model, QItemSelectionModel &selection, QObject *parent = nullptr);
    ~ListReorder() override;

    // Applies `sort`, prepared while the model's layoutVersion() was what it is now. Rows shown
    // since then follow the sorted ones.
    void apply(PreparedSort &&sort);
    bool pending() const { return m_stage != Stage::Idle; }
    // Does now what is left.
    void finish();

signals:
    // A reorder left pending by apply() is over: `applied`, or given up for a change of the rows.
    void done(bool applied);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Stage { Idle, DroppingOld, Reordering, MakingNew };
    using Run = std::pair<int, int>; // the first and last row of a run of selected rows
    void turn();
    void reorder();
    void makeRuns(std::size_t end);
    void selectRuns(bool applied = true);
    void setStage(Stage stage, bool applied);
    // Rows `first` to `last` are about to go, or with none (first > last) the rows are about to
    // move, or all be replaced (`reset`).
    void settle(int first, int last, bool reset);

    ResultModel &m_model;
    QItemSelectionModel &m_selection;
    Stage m_stage = Stage::Idle;
    PreparedSort m_sort;
    std::vector<char> m_wasSelected; // of each row before, whether it was selected
    QItemSelection m_old;                    // the runs selected before, being dropped
    std::vector<Run> m_runs;                 // to select
    std::size_t m_made = 0;                  // the runs before it are in m_ranges
    QItemSelection m_ranges;
    QTimer m_turns;
    bool m_settled = true; // the selection needs no settling, or has changed since it was made
};

} // namespace brindle
