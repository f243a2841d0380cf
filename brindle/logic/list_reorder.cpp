#include "brindle/logic/list_reorder.h"

#include "brindle/logic/parallel_parts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace brindle {

namespace {

// Runs made or dropped in one turn: a few milliseconds of work.
constexpr std::size_t RunsPerTurn = 4096;
// Below this many rows a thread looks for runs, starting one would cost more than it saves.
constexpr qsizetype RowsPerPart = 100'000;

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// The runs of rows 0 .. count - 1 for which selected(row) holds. In a new order the rows read
// their flags from all over, so the rows are taken in parts on several threads.
std::vector<std::pair<int, int>> runsOf(int count, const std::function<bool(int)> &selected)
{
    const int parts = partCount(count, RowsPerPart);
    std::vector<std::vector<std::pair<int, int>>> found(static_cast<std::size_t>(parts));
    runParts(parts, [&](int part) {
        const auto [first, last] = partRange(count, part, parts);
        std::vector<std::pair<int, int>> runs; // apart from the other threads' until the end
        for (auto row = int(first); row < int(last); ++row) {
            if (!selected(row))
                continue;
            if (!runs.empty() && runs.back().second == row - 1)
                runs.back().second = row;
            else
                runs.emplace_back(row, row);
        }
        found[std::size_t(part)] = std::move(runs);
    });
    std::vector<std::pair<int, int>> runs;
    for (const auto &part : found) {
        auto next = part.begin();
        if (next != part.end() && !runs.empty() && runs.back().second == next->first - 1)
            runs.back().second = (next++)->second; // a run across the parts' border
        runs.insert(runs.end(), next, part.end());
    }
    return runs;
}

} // namespace

ListReorder::ListReorder(ResultModel &model, QItemSelectionModel &selection, QObject *parent)
    : QObject(parent), m_model(model), m_selection(selection)
{
    m_turns.setInterval(0);
    connect(&m_turns, &QTimer::timeout, this, &ListReorder::turn);
    connect(&selection, &QItemSelectionModel::selectionChanged, this, [this] { m_settled = true; });
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { settle(first, last, false); });
    connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { settle(1, 0, false); });
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { settle(1, 0, true); });
}

ListReorder::~ListReorder()
{
    if (pending())
        QCoreApplication::instance()->removeEventFilter(this);
}

void ListReorder::apply(PreparedSort &&sort)
{
    finish();
    m_sort = std::move(sort);
    m_old = m_selection.selection();
    m_wasSelected.assign(std::size_t(m_model.rowCount()), 0);
    for (const QItemSelectionRange &range : std::as_const(m_old)) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            m_wasSelected[std::size_t(row)] = 1;
    }
    {
        // The runs stay alive in m_old: the selection model only lets go of them.
        const QSignalBlocker quiet(m_selection);
        m_selection.clearSelection();
    }
    if (std::size_t(m_old.size()) > RunsPerTurn) {
        setStage(Stage::DroppingOld, true);
        return;
    }
    m_old = {};
    reorder();
}

void ListReorder::finish()
{
    if (m_stage == Stage::DroppingOld) {
        m_old = {};
        reorder();
    }
    if (m_stage == Stage::MakingNew) {
        makeRuns(m_runs.size());
        selectRuns();
    }
}

void ListReorder::turn()
{
    if (m_stage == Stage::DroppingOld) {
        if (m_old.isEmpty())
            reorder(); // a turn of its own
        else
            m_old.resize(std::max<qsizetype>(0, m_old.size() - qsizetype(RunsPerTurn)));
    } else if (m_stage == Stage::MakingNew) {
        makeRuns(std::min(m_runs.size(), m_made + RunsPerTurn));
        if (m_made == m_runs.size())
            selectRuns();
    }
}

void ListReorder::reorder()
{
    const Stage was = m_stage;
    m_stage = Stage::Reordering;
    {
        // Nothing is selected now; the current row moves with its row.
        const QSignalBlocker quiet(m_selection);
        m_model.reorder(std::move(m_sort.rows));
    }
    const std::vector<int> &order = m_sort.order;
    m_runs = runsOf(int(m_wasSelected.size()), [&](int row) {
        return m_wasSelected[std::size_t(row) < order.size() ? std::size_t(order[std::size_t(row)]) : std::size_t(row)] != 0;
    });
    // Giving the old rows' memory back to the system takes it several milliseconds: a worker
    // does it.
    QThreadPool::globalInstance()->start([old = std::make_shared<PreparedSort>(std::exchange(m_sort, {}))] {});
    m_wasSelected = {};
    m_made = 0;
    m_stage = was;
    if (m_runs.size() > RunsPerTurn) {
        setStage(Stage::MakingNew, true);
        return;
    }
    makeRuns(m_runs.size());
    selectRuns();
}

void ListReorder::makeRuns(std::size_t end)
{
    const int lastColumn = m_model.columnCount() - 1;
    m_ranges.reserve(qsizetype(m_runs.size()));
    for (; m_made < end; ++m_made) {
        const auto [first, last] = m_runs[m_made];
        m_ranges.append(QItemSelectionRange(m_model.index(first, 0), m_model.index(last, lastColumn)));
    }
}

void ListReorder::selectRuns(bool applied)
{
    {
        const QSignalBlocker quiet(m_selection);
        m_selection.select(m_ranges, QItemSelectionModel::Select);
    }
    // The selection model keeps the latest runs apart from its settled ones and merges them anew
    // each time it is read, at a cost that grows with their number. Settled, they are shared by
    // whoever reads them next, and the next sort lets go of them at no cost. That is done in a
    // turn of its own, unless the selection changes first (a drag selecting rows would end).
    m_settled = false;
    QTimer::singleShot(0, this, [this] {
        if (m_settled)
            return;
        m_settled = true;
        const QSignalBlocker quiet(m_selection);
        m_selection.select(QItemSelection(), QItemSelectionModel::Select);
    });
    m_ranges = {};
    m_runs = {};
    setStage(Stage::Idle, applied);
}

void ListReorder::setStage(Stage stage, bool applied)
{
    const bool was = pending();
    m_stage = stage;
    if (!was && pending()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_turns.start();
    } else if (was && !pending()) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_turns.stop();
        emit done(applied);
    }
}

void ListReorder::settle(int first, int last, bool reset)
{
    if (m_stage == Stage::DroppingOld) {
        // The order no longer fits the rows: they keep theirs, and their selection, but for the
        // rows that go.
        m_old = {};
        m_sort = {};
        if (!reset)
            m_runs = runsOf(int(m_wasSelected.size()), [&](int row) {
                return m_wasSelected[std::size_t(row)] != 0 && (row < first || row > last);
            });
        m_wasSelected = {};
        m_made = 0;
        makeRuns(m_runs.size());
        selectRuns(false);
    } else if (m_stage == Stage::MakingNew) {
        if (reset || first <= last) {
            // Ranges made with a corner in a row that goes would be lost: they are made anew.
            std::vector<Run> kept;
            for (const Run &run : reset ? std::vector<Run>{} : m_runs) {
                if (run.first < first)
                    kept.emplace_back(run.first, std::min(run.second, first - 1));
                if (run.second > last)
                    kept.emplace_back(std::max(run.first, last + 1), run.second);
            }
            m_runs = std::move(kept);
            m_ranges = {};
            m_made = 0;
        }
        makeRuns(m_runs.size());
        selectRuns();
    }
}

bool ListReorder::eventFilter(QObject *watched, QEvent *event)
{
    if (isInput(event->type()))
        finish();
    return QObject::eventFilter(watched, event);
}

} // namespace brindle
