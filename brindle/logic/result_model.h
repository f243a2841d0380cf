#pragma once

#include "brindle/logic/result_row.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QTimer>

#include <functional>
#include <vector>

namespace brindle {

// The rows of the result list, for a view in report form. Built to hold a million rows in
// modest memory: no item object and no heap block per row. Each folder's path is kept once, and
// a row holds its folder's index, its name (in one byte store shared by all rows), its three
// times to the second as packed numbers and its id: 40 bytes and the name. Texts are made in
// data() when a row is painted; anything that needs a row's path (display, delete, rename,
// copy, sort, export) builds it from the folder and the name with pathAt().
//
// Rows arrive through append() in batches: an appended row is buffered and the view learns of
// the buffered rows together, at most once per display frame (or at flush()), so a fast search
// costs one insert and one repaint per frame instead of one per row. A tree view lays out all
// its rows again on each insert, so on a long list the batches are spaced further apart (see
// flushInterval). Every operation that reads or changes rows by index works on the rows shown;
// flush() first where a buffered row matters.
//
// Each row has an id that never changes and is never given to another row, so a long operation
// can remember its rows and find them again after nested events removed or reordered others.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT

private:
    // The three times to the second, packed in 42 bits each: see packTime in the .cpp.
    using PackedTimes = std::array<quint64, 2>;

    struct StoredRow {
        quint64 id;
        quint64 nameOffset; // where the name starts in m_names
        PackedTimes times;
        quint32 folder;     // index in m_folders
        quint16 nameLength;
    };

public:
    // The text of a date value; the value given is always a whole day.
    using DateFormatter = std::function<QString(platform::DateTime)>;
    using Dates = std::array<platform::DateTime, DateColumnCount>;

    // Dates are shown in the user's short date format unless `formatter` says otherwise.
    explicit ResultModel(QObject *parent = nullptr, DateFormatter formatter = {});

    // Without the generic bounds check through rowCount and columnCount: the view asks for the
    // index of every row each time it lays out, so this is on the path of every batch.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // Display role: the caption (the path as text) in "Name", the date texts in the date columns
    // (an unconvertible date shows empty), the matching line in "Match" with its number as the
    // tool tip. Edit role on "Name": the caption.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Rows are selectable and draggable; only the caption is editable.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    // Buffers a new row at the end and returns its id. The view sees it at the next flush. The
    // dates are kept to the second.
    quint64 append(const QByteArray &path, const Dates &dates);
    // The same for the file `name` inside `folder` (a path ending in '/'), without joining them:
    // the walk hands the same folder for each of its files, and it is stored once.
    quint64 append(const QByteArray &folder, const QByteArray &name, const Dates &dates);
    // Gives the row `id` (shown or buffered) the line that matched in its file. Only rows found by
    // a search for text have one, kept beside the rows rather than in each.
    void setMatch(quint64 id, RowMatch match);
    // The line that matched in the file of the shown row at `row`, or none.
    const RowMatch *matchAt(int row) const;
    // Inserts the buffered rows now.
    void flush();
    // Removes every row, shown or buffered.
    void clear();

    // The shown row at `row` (0 <= row < rowCount()) as a value, its dates to the second.
    ResultRow rowAt(int row) const;
    // The exact bytes of the path of the shown row at `row`, its folder and its name joined.
    QByteArray pathAt(int row) const;
    quint64 idAt(int row) const { return stored(row).id; }
    // The caption of a row: its path decoded for display (bytes that are not UTF-8 show as
    // replacement characters; the row keeps the bytes).
    QString caption(int row) const;
    QString dateText(int row, int dateIndex) const;
    // The folder a shown row is in, as an index of folderPath(); the rows of one folder share it.
    quint32 folderOf(int row) const { return stored(row).folder; }
    // A folder's path, ending in '/' (empty for a row whose path has no '/').
    const QByteArray &folderPath(quint32 folder) const { return m_folders[folder]; }
    qsizetype folderCount() const { return qsizetype(m_folders.size()); }
    // The name of a shown row: its path after the folder. Valid until rows are added or changed.
    QByteArrayView nameAt(int row) const { return nameOf(stored(row)); }
    // Whether two shown rows have the same path.
    bool samePath(int a, int b) const;
    // The day of a row's date, as the column sorts it: whole days, and below every day (-inf)
    // where the time could not be converted.
    double dayAt(int row, int dateIndex) const;
    // The index of the row with `id`, or -1 when it is gone. `hint`, a row where the caller last
    // saw it, is checked first; otherwise rows in their found order are searched by halving and
    // sorted rows one by one.
    int rowOfId(quint64 id, int hint = -1) const;
    // The first row from the top whose path is `path` (the file system's equality), or -1.
    int rowOfPath(const QByteArray &path) const;
    // Replaces a row's path; the row keeps its place.
    void setPath(int row, const QByteArray &path);

    // The shown rows as values, in list order: rows()[i] is rowAt(i).
    class Rows {
    public:
        class Iterator {
        public:
            ResultRow operator*() const { return m_model->rowAt(m_row); }
            Iterator &operator++() { ++m_row; return *this; }
            bool operator==(const Iterator &other) const = default;

        private:
            friend class Rows;
            Iterator(const ResultModel *model, int row) : m_model(model), m_row(row) {}
            const ResultModel *m_model;
            int m_row;
        };
        std::size_t size() const { return std::size_t(m_model->rowCount()); }
        ResultRow operator[](std::size_t row) const { return m_model->rowAt(int(row)); }
        Iterator begin() const { return {m_model, 0}; }
        Iterator end() const { return {m_model, m_model->rowCount()}; }

    private:
        friend class ResultModel;
        explicit Rows(const ResultModel *model) : m_model(model) {}
        const ResultModel *m_model;
    };
    Rows rows() const { return Rows(this); }

    // Puts the shown rows in a new order: order[i] is the present index of the row that goes to
    // position i, a permutation of 0 .. rowCount() - 1. Persistent indexes (the selection, the
    // current row) move with their rows. Buffered rows stay buffered, after the reordered ones.
    void reorder(const std::vector<int> &order);

    // The same reorder prepared on another thread, so that here it is one swap: a copy of the
    // shown rows (copyRows), put in the new order there (arrange), then applied (reorder) while
    // layoutVersion() is what it was at the copy. Rows shown since the copy follow the others.
    class Reordering {
    public:
        // `order` as reorder takes it, for the rows copied.
        void arrange(const std::vector<int> &order);

    private:
        friend class ResultModel;
        std::vector<StoredRow> m_rows;
        std::vector<int> m_newRowOf;
    };
    Reordering copyRows() const;
    void reorder(Reordering &&prepared);
    // Counts the changes that can leave rows out of a sorted order (rows shown, a path changed,
    // a reorder, a clear); removing rows leaves an order as it is.
    quint64 orderVersion() const { return m_orderVersion; }
    // Counts the changes that move or drop shown rows or change a path: all but rows shown at the
    // end. An order of the rows computed elsewhere still fits while this stays the same.
    quint64 layoutVersion() const { return m_layoutVersion; }
    // Counts the clears: a new list, where an order computed for the old one has no meaning.
    quint64 clearCount() const { return m_clearCount; }

    // The names of the shown rows in a form another thread can read while this model changes:
    // the folders' paths and the name store are shared copies, and each row says where its name is.
    struct NameList {
        struct Entry {
            quint64 offset;
            quint32 folder;
            quint16 length;
        };
        std::vector<QByteArray> folders;
        QByteArray names;
        std::vector<Entry> rows;
        QByteArrayView name(std::size_t row) const
        {
            return QByteArrayView(names.constData() + rows[row].offset, rows[row].length);
        }
    };
    NameList nameList() const;

    // How long the buffer waits before the view learns of new rows: one display frame, plus a
    // millisecond per 1,000 rows shown, at most half a second. The tree view lays out every row
    // again when rows arrive (about 25 ns a row), so that work stays below a fortieth of the
    // time the batches take to arrive, up to a list of half a million rows.
    static constexpr int FlushIntervalMs = 16;
    static constexpr int MaxFlushIntervalMs = 500;
    int flushInterval() const;

private:
    const StoredRow &stored(int row) const { return m_rows[std::size_t(row)]; }
    QByteArrayView nameOf(const StoredRow &row) const;
    quint32 folderIndex(const QByteArray &folder);
    quint64 store(quint32 folder, QByteArrayView name, const Dates &dates);
    void setName(StoredRow &row, QByteArrayView name);
    platform::DateTime timeOf(int row, int dateIndex) const;
    QString dayText(platform::DateTime value) const;

    std::vector<StoredRow> m_rows; // shown rows first, then the buffered ones
    std::vector<QByteArray> m_folders; // each ends in '/' (or is empty, for a bare name)
    QHash<QByteArray, quint32> m_folderIndex; // of each folder in m_folders
    QByteArray m_names;                // the names of all rows, one after the other
    int m_shown = 0;
    bool m_inFoundOrder = true;    // ids ascend with the index until a sort
    quint64 m_orderVersion = 0;
    quint64 m_layoutVersion = 0;
    quint64 m_clearCount = 0;
    QTimer m_flushTimer;
    DateFormatter m_formatter;
    mutable QHash<qint64, QString> m_dayTexts; // date text of each day shown so far
    QHash<quint64, RowMatch> m_matches;        // by row id
};

} // namespace brindle
