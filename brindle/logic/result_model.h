#pragma once

#include "brindle/logic/result_row.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QTimer>

#include <functional>
#include <span>
#include <vector>

namespace brindle {

// The rows of the result list, for a view in report form. Built to hold a million rows in
// modest memory: no item object per row, the path kept as the exact bytes found, the dates as
// values, their texts made in data() when a row is painted.
//
// Rows arrive through append() in batches: an appended row is buffered and the view learns of
// the buffered rows together, at most once per display frame (or at flush()), so a fast search
// costs one insert and one repaint per frame instead of one per row. A tree view lays out all
// its rows again on each insert, so on a long list the batches are spaced further apart. Every operation that reads
// or changes rows by index works on the rows shown; flush() first where a buffered row matters.
//
// Each row has an id that never changes and is never given to another row, so a long operation
// can remember its rows and find them again after nested events removed or reordered others.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The text of a date value; the value given is always a whole day.
    using DateFormatter = std::function<QString(platform::DateTime)>;

    // Dates are shown in the user's short date format unless `formatter` says otherwise.
    explicit ResultModel(QObject *parent = nullptr, DateFormatter formatter = {});

    // Without the generic bounds check through rowCount and columnCount: the view asks for the
    // index of every row each time it lays out, so this is on the path of every batch.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // Display role: the caption (the path as text) in "Name", the date texts in the others; an
    // unconvertible date shows empty. Edit role on "Name": the caption.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Rows are selectable and draggable; only the caption is editable.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    // Buffers a new row at the end and returns its id. The view sees it at the next flush.
    quint64 append(QByteArray path, const std::array<platform::DateTime, DateColumnCount> &dates);
    // Inserts the buffered rows now.
    void flush();
    int pendingCount() const { return int(m_rows.size()) - m_shown; }
    // Removes every row, shown or buffered.
    void clear();

    // The shown row at `row` (0 <= row < rowCount()).
    const ResultRow &rowAt(int row) const { return m_rows[std::size_t(row)]; }
    // The caption of a row: its path decoded for display (bytes that are not UTF-8 show as
    // replacement characters; the row keeps the bytes).
    QString caption(int row) const;
    QString dateText(int row, int dateIndex) const;
    // The index of the row with `id`, or -1 when it is gone. `hint`, a row where the caller last
    // saw it, is checked first; otherwise rows in their found order are searched by halving and
    // sorted rows one by one.
    int rowOfId(quint64 id, int hint = -1) const;
    // The first row from the top whose path is `path` (the file system's equality), or -1.
    int rowOfPath(const QByteArray &path) const;
    // Replaces a row's path; the row keeps its place.
    void setPath(int row, QByteArray path);
    // The shown rows, in list order (for computing a sort order).
    std::span<const ResultRow> rows() const { return {m_rows.data(), std::size_t(m_shown)}; }
    // Puts the shown rows in a new order: order[i] is the present index of the row that goes to
    // position i, a permutation of 0 .. rowCount() - 1. Persistent indexes (the selection, the
    // current row) move with their rows. Buffered rows stay buffered, after the reordered ones.
    void reorder(const std::vector<int> &order);

    // Forgets the date texts made so far, after a change of the date format.
    void refreshDates();

    // How long the buffer waits before the view learns of new rows: one display frame, plus a
    // millisecond per 4,000 rows shown (a relayout costs about 40 ns a row), at most 250 ms.
    static constexpr int FlushIntervalMs = 16;
    int flushInterval() const;

private:
    QString dayText(platform::DateTime value) const;

    std::vector<ResultRow> m_rows; // shown rows first, then the buffered ones
    int m_shown = 0;
    bool m_inFoundOrder = true;    // ids ascend with the index until a sort
    QTimer m_flushTimer;
    DateFormatter m_formatter;
    mutable QHash<qint64, QString> m_dayTexts; // date text of each day shown so far
};

} // namespace brindle
