#pragma once

#include "brindle/logic/folder_table.h"
#include "brindle/logic/path_filter.h"
#include "brindle/logic/result_row.h"
#include "platform/time/locale_dates.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace brindle {

// The rows of the result list, for a view in report form. Built to hold ten million rows in
// modest memory: no item object and no heap block per row. A row is 32 bytes and its name: the
// name's place in one byte store shared by all rows (names end in a NUL byte, which no file name
// holds), its folder's index in a FolderTable, which keeps each folder once as its parent and its
// last segment, its size, its three times to the second as seconds since 1960 and the identity of
// the file found, as the low half of its inode with an index in a table of devices and inode high
// halves. The rare row that does not fit these fields (a time before 1960 or after 2096, a size of
// 256 TiB or more, more devices than the table holds) keeps its values whole beside the rows. Texts
// are made in data() when a row is painted; anything that needs a row's path (display, delete,
// rename, copy, sort, export) builds it from the folder and the name with pathAt().
//
// Rows arrive through append() in batches: an appended row is buffered and the view learns of
// the buffered rows together, at most once per display frame (or at flush()), so a fast search
// costs one insert and one repaint per frame instead of one per row. Every operation that reads or
// changes rows by index works on the rows shown; flush() first where a buffered row matters.
//
// A filter (setFilter) narrows the rows shown to those it keeps, without changing the rows
// themselves: every index the model takes or gives is one of the rows shown, so whatever works
// on the list's rows works on the shown ones only. Rows that arrive meanwhile are shown as the
// filter decides; a sort orders the shown rows among the places they hold, and a cleared filter
// shows every row again, the hidden ones where they stood.
//
// Each row has an id that never changes and is never given to another row, so a long operation
// can remember its rows and find them again after nested events removed or reordered others: the
// number of its list (counted up at each clear) with the place its first name took in the store.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT

private:
    struct StoredRow {
        quint32 name;     // where its first name starts in m_names, the row's id in its list
        quint32 folder;   // in m_folders
        quint32 inode;    // its low half
        quint16 device;   // an index in m_devices, with the flags: see the .cpp
        quint16 sizeHigh; // the size's bits 32 to 47
        quint32 sizeLow;
        std::array<quint32, DateColumnCount> times; // see compactTime in the .cpp
    };
    // A row's values in full, kept beside the row where they do not fit its fields.
    struct RowValues {
        std::array<quint64, DateColumnCount> times; // to the second: see packTime in the .cpp
        quint64 size;
        quint64 device;
        quint64 inode;
    };

public:
    // The text of a date value; the value given is always a whole day.
    using DateFormatter = std::function<QString(platform::DateTime)>;
    using Dates = std::array<platform::DateTime, DateColumnCount>;

    // Dates in the short date format of `locale`.
    static DateFormatter shortDates(const platform::DateLocale &locale);
    // Dates are shown by `formatter`, or in the machine's short date format.
    explicit ResultModel(QObject *parent = nullptr, DateFormatter formatter = {});

    // Without the generic bounds check through rowCount and columnCount: the view asks for the
    // index of every cell it paints, and a selection for that of each row it holds.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // Display role: the caption (the path as text) in "Name", the date texts in the date
    // columns (an unconvertible date shows empty), the size in short units in "Size", whose
    // tooltip gives the exact count and which aligns right, the matching line in "Match" with its
    // number as the tooltip. Edit role on "Name": the caption.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Rows are selectable and draggable; only the caption is editable.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A drag of rows carries their files' URLs (text/uri-list) and their paths as text, one a
    // line, each in exactPathText's form; the rows of `indexes` from the top, each once.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    // Buffers a new row at the end and returns its id. The view sees it at the next flush. The
    // dates are kept to the second; `identity` is what the file found was (see FileIdentity).
    quint64 append(const QByteArray &path, const Dates &dates, const platform::FileIdentity &identity = {},
                   quint64 size = 0);
    // The same for the file `name` inside `folder` (a path ending in '/'), without joining them:
    // the walk hands the same folder for each of its files, and it is stored once.
    quint64 append(const QByteArray &folder, const QByteArray &name, const Dates &dates,
                   const platform::FileIdentity &identity = {}, quint64 size = 0);
    // Gives the row `id` (shown or buffered) the line that matched in its file. Only rows found by
    // a search for text have one, kept beside the rows rather than in each.
    void setMatch(quint64 id, RowMatch match);
    // The line that matched in the file of the shown row at `row`, or none.
    const RowMatch *matchAt(int row) const;
    // Inserts the buffered rows now.
    void flush();
    // Removes every row, shown or buffered, and the filter.
    void clear();

    // Shows only the rows `filter` keeps, or every row without one. The view is reset: its
    // selection goes.
    void setFilter(std::optional<PathFilter> filter);
    bool isFiltered() const { return m_filter.has_value(); }
    // The rows the list holds, shown or hidden by the filter (not the buffered ones).
    int totalCount() const { return m_flushed; }
    // The sum of the sizes of the rows shown.
    quint64 shownSize() const { return m_shownSize; }

    // The shown row at `row` (0 <= row < rowCount()) as a value, its dates to the second.
    ResultRow rowAt(int row) const;
    // The exact bytes of the path of the shown row at `row`, its folder and its name joined.
    QByteArray pathAt(int row) const;
    quint64 idAt(int row) const { return idOf(stored(row)); }
    // What the file of a shown row was when it was found (or renamed by this program).
    platform::FileIdentity identityAt(int row) const;
    // The caption of a row: its path decoded for display (bytes that are not UTF-8 show as
    // replacement characters; the row keeps the bytes).
    QString caption(int row) const;
    QString dateText(int row, int dateIndex) const;
    quint64 sizeAt(int row) const { return sizeOf(stored(row)); }
    // The folder a shown row is in, as an index; the rows of one folder share it.
    quint32 folderOf(int row) const { return stored(row).folder; }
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
    // Adds `row`'s file back at the end of the list, a new row with its own new id (a file an
    // undone move or trash brought back), shown where the filter keeps it; returns the new id.
    quint64 appendRow(const ResultRow &row);
    // Replaces a row's path and the identity of its file; the row keeps its place.
    void setPath(int row, const QByteArray &path, const platform::FileIdentity &identity);
    // Gives the first row whose path is `from`, shown or hidden by the filter, the path `to` and
    // the identity of its file; false when no row has that path.
    bool replacePath(const QByteArray &from, const QByteArray &to, const platform::FileIdentity &identity);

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
    // The copy shares the model's rows until either side changes them, so making it costs next
    // to nothing while the list stands still.
    class Reordering {
    public:
        // `order` as reorder takes it, for the rows copied.
        void arrange(const std::vector<int> &order);

    private:
        friend class ResultModel;
        QList<StoredRow> m_rows;            // all the model's rows; once arranged, the shown ones in order
        std::vector<std::size_t> m_visible; // with a filter, the slots of the rows shown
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
    // the folders' paths and the name store are shared copies, and each row says where its name
    // starts. Each name ends in a zero byte; its length is left to the reader, who reads its
    // bytes anyway (measuring them here would be a walk of this thread over the whole store).
    struct NameList {
        struct Entry {
            quint32 offset;
            quint32 folder;
        };
        std::vector<QByteArray> folders;
        QByteArray names;
        std::vector<Entry> rows;
        QByteArrayView name(std::size_t row) const { return QByteArrayView(names.constData() + rows[row].offset); }
    };
    NameList nameList() const;

    // How long the buffer waits before the view learns of new rows: one display frame. Rows
    // shown at the end cost the view nothing per row it already has.
    static constexpr int FlushIntervalMs = 16;
    int flushInterval() const { return FlushIntervalMs; }
    // How long removals of rows are gathered before they are made: one display frame, plus a
    // millisecond per 50,000 rows shown, at most half a second. A removal moves every row below
    // it (about 3 ns a row), so that work stays below a fifth of the time the batches take.
    static constexpr int MaxRemovalIntervalMs = 500;
    int removalInterval() const;

private:
    // The place in m_rows of the shown row `row`.
    std::size_t slotOf(int row) const { return m_filter ? m_visible[std::size_t(row)] : std::size_t(row); }
    const StoredRow &stored(int row) const { return m_rows[qsizetype(slotOf(row))]; }
    // Whether the filter keeps the row in slot `slot`; computes its folder's verdict once.
    bool keeps(std::size_t slot);
    quint64 idOf(const StoredRow &row) const { return m_listId | row.name; }
    QByteArrayView nameOf(const StoredRow &row) const;
    quint64 sizeOf(const StoredRow &row) const;
    quint64 store(quint32 folder, QByteArrayView name, const Dates &dates, const platform::FileIdentity &identity,
                  quint64 size);
    // Puts `name` at the end of the name store and gives where it starts there.
    quint32 storeName(QByteArrayView name);
    // The index in m_devices (from 1) of a device and the high half of an inode, added when new;
    // none when the table is full.
    std::optional<quint16> deviceIndex(quint64 device, quint32 inodeHigh);
    // Puts `values` in the fields of `row`, or beside it where they do not fit.
    void setValues(StoredRow &row, const RowValues &values, bool regular);
    RowValues valuesOf(const StoredRow &row) const;
    void storePath(StoredRow &row, const QByteArray &path, const platform::FileIdentity &identity);
    platform::DateTime timeOf(int row, int dateIndex) const;
    QString dayText(platform::DateTime value) const;
    // Forgets what is kept beside a row that goes: its match, its wide values, its new name.
    void forget(const StoredRow &row);

    // Shown rows first, then the buffered ones; shared with a Reordering copy until changed.
    QList<StoredRow> m_rows;
    FolderTable m_folders;
    QByteArray m_names; // the names of all rows, one after the other, each ending in a NUL byte
    // The devices of the rows' files with the high halves of their inodes, and the index of each.
    std::vector<std::pair<quint64, quint32>> m_devices;
    QHash<std::pair<quint64, quint32>, quint16> m_deviceIndex;
    quint16 m_lastDevice = 0;
    // The folder rows came from last, with its path.
    std::pair<quint32, QByteArray> m_lastFolder;
    QHash<quint32, RowValues> m_wide;  // of the rows whose values do not fit, by their ids in the list
    QHash<quint32, quint32> m_renamed; // where the name of a renamed row starts now, by its id
    quint64 m_listId;                  // the number of this list, in the upper half
    int m_shown = 0;   // rows in the view
    int m_flushed = 0; // rows of m_rows past the buffer, shown or hidden by the filter
    quint64 m_shownSize = 0;
    std::optional<PathFilter> m_filter;
    std::vector<std::size_t> m_visible; // with a filter: the slots of the rows shown, ascending
    std::vector<std::optional<PathFilter::Folder>> m_folderVerdicts; // of each folder, by m_filter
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
