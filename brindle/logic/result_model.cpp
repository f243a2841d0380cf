/*
 * Holds the found files as a Qt table in packed form: small fixed rows, their names in one shared
 * byte store, their folders and devices in tables, and rare values that do not fit in a side map.
 * Appended rows wait in m_rows until flush() counts them into m_flushed and announces those the
 * filter keeps; only these, m_shown in number, exist for a view. Under a filter, m_visible gives
 * each shown row's slot in m_rows, in ascending order. A sort copies the rows, arranges the copy
 * and hands it back to reorder(), so the costly middle step needs nothing of the model.
 */
#include "brindle/logic/result_model.h"

#include "brindle/logic/parallel_parts.h"
#include "brindle/logic/size_text.h"
#include "platform/time/locale_dates.h"
#include "platform/fs/desktop_files.h"
#include "platform/fs/paths.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <cmath>
#include <iterator>
#include <limits>

namespace brindle {

namespace {

// Each list (from the model's start or a clear) has a number of its own, so an id kept from an
// earlier search never names a row of a later one.
quint64 newListId()
{
    // The list's number fills the upper 32 bits of an id and leaves the lower 32 for the row's
    // offset in the name store. Counting starts at 1, so no id is 0.
    static quint64 lists = 0;
    return ++lists << 32;
}

// Distinct days shown are few (files share their dates); this only bounds a pathological list.
constexpr qsizetype MaxCachedDays = 1 << 16;

// Below this many rows a thread moves in a reorder, starting one would cost more than it saves.
constexpr qsizetype RowsPerMovingPart = 50'000;

// Beyond this many days from 1899 (the calendar's years 1 to 9999) a date has no text.
constexpr double MaxShownDay = 1e7;

// A date-time value to the second in 42 bits: its day (the whole part, biased to be positive) in
// the upper 25 bits, the seconds of the day in the lower 17; 0 for a value that names no time.
constexpr int SecondBits = 17;
// Days are held within 16777215 either side of zero, so a biased day runs from 1 to 33554431: it
// fits 25 bits and is never 0, which keeps a packed 0 free to mean no time.
constexpr qint64 DayBias = qint64(1) << 24;
constexpr double SecondsPerDay = 86400, MsPerDay = 86400000;

quint64 packTime(platform::DateTime value)
{
    if (!std::isfinite(value))
        return 0;
    // Truncation goes toward zero and the fraction is taken without its sign, so -1.25 is stored
    // as day -1 and 21600 seconds; unpackTime() subtracts the fraction on negative days to get
    // -1.25 back.
    const double day = std::clamp(std::trunc(value), double(1 - DayBias), double(DayBias - 1));
    // The milliseconds of the day as the date decoder rounds them, then whole seconds.
    const double fraction = std::fabs(value - std::trunc(value));
    // A fraction just under 1 can round up to 86400000 ms, which would make second 86400, one past
    // the day's last; the cap keeps it at 86399.
    const qint64 ms = std::min(qint64(std::llround(fraction * MsPerDay)), qint64(MsPerDay) - 1);
    return (quint64(qint64(day) + DayBias) << SecondBits) | quint64(ms / 1000);
}

platform::DateTime unpackTime(quint64 packed)
{
    if (packed == 0)
        return std::nan("");
    const qint64 day = qint64(packed >> SecondBits) - DayBias;
    const double fraction = double(packed & ((quint64(1) << SecondBits) - 1)) / SecondsPerDay;
    return day < 0 ? double(day) - fraction : double(day) + fraction;
}

// A row's time in 32 bits: the seconds since midnight of 1 January 1960 (day 21916) plus one,
// which reaches into 2096; 0 for none. A time outside those years makes the row wide.
constexpr qint64 CompactFirstDay = 21916;
// This comes to 49710 whole days. The last second of the last day gives 49710 * 86400 = 4294944000
// with the one added, which still fits 32 bits.
constexpr qint64 CompactDays = (std::numeric_limits<quint32>::max() - 1) / 86400;

// Gives 0 for no time, which fits a row, and nullopt for a time outside the range, which
// setValues() answers by making the row wide.
std::optional<quint32> compactTime(quint64 packed)
{
    if (packed == 0)
        return 0;
    const qint64 day = qint64(packed >> SecondBits) - DayBias - CompactFirstDay;
    if (day < 0 || day >= CompactDays)
        return std::nullopt;
    // Noon of day 21917 gives 86400 + 43200 + 1 = 129601; expandTime() takes the one off and
    // divides by 86400 to find day 1 and second 43200 again.
    return quint32(day * 86400 + qint64(packed & ((quint64(1) << SecondBits) - 1)) + 1);
}

quint64 expandTime(quint32 compact)
{
    if (compact == 0)
        return 0;
    const quint64 seconds = compact - 1;
    return (quint64(qint64(seconds / 86400) + CompactFirstDay + DayBias) << SecondBits) | (seconds % 86400);
}

// A row's device field: the index in the model's table of devices (0 where its identity is not
// known, else one more than the index) and three flags.
constexpr quint16 DeviceMask = 0x1fff;
constexpr quint16 RenamedBit = 0x2000; // its name is no longer where its id says: see m_renamed
constexpr quint16 WideBit = 0x4000;    // its values are in m_wide
constexpr quint16 RegularBit = 0x8000; // its file was a regular file
// A row stores its device's index plus one in 13 bits, so indexes 1 to 8191 are usable and 0 stays
// free for an unknown identity.
constexpr std::size_t MaxDevices = DeviceMask;
// A row has 16 and 32 bits for its size, so a size of 2^48 bytes or more goes to m_wide.
constexpr quint64 SizeLimit = quint64(1) << 48;

// The folder part of a path (up to and with its last '/') and the name after it.
std::pair<QByteArrayView, QByteArrayView> splitPath(const QByteArray &path)
{
    // Without a '/' lastIndexOf() gives -1 and the cut is 0: the folder is empty and the name is
    // the whole path. Both views point into `path`, which must outlive them.
    const qsizetype cut = path.lastIndexOf('/') + 1;
    return {QByteArrayView(path).first(cut), QByteArrayView(path).sliced(cut)};
}

} // namespace

ResultModel::DateFormatter ResultModel::shortDates(const platform::DateLocale &locale)
{
    // The lambda carries its own copy of the locale, so the formatter may outlive the argument.
    return [locale](platform::DateTime day) { return platform::formatDate(locale.shortDateFormat, day, locale); };
}

ResultModel::ResultModel(QObject *parent, DateFormatter formatter)
    : QAbstractTableModel(parent), m_listId(newListId()), m_formatter(formatter ? std::move(formatter) : shortDates(platform::systemDateLocale()))
{
    // The first append after a flush starts the timer and later ones leave it running, so a steady
    // stream of files is shown at intervals instead of putting the flush off again and again.
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &ResultModel::flush);
}

QModelIndex ResultModel::index(int row, int column, const QModelIndex &parent) const
{
    // Rows still buffered or hidden by the filter lie beyond m_shown or have no row number at all,
    // so no index is made for them.
    if (parent.isValid() || row < 0 || row >= m_shown || column < 0 || column >= int(ResultColumn::Count))
        return {};
    return createIndex(row, column);
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ResultColumn::Count);
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto column = ResultColumn(index.column());
    if (column == ResultColumn::Size) {
        if (role == Qt::DisplayRole)
            return sizeText(sizeAt(index.row()));
        if (role == Qt::ToolTipRole)
            return exactSizeText(sizeAt(index.row()));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    // The editor opens with the same text the cell shows, the escaped display form of the path,
    // not its raw bytes.
    if (role == Qt::DisplayRole || (role == Qt::EditRole && column == ResultColumn::Name)) {
        if (column == ResultColumn::Name)
            return caption(index.row());
        if (column == ResultColumn::Match) {
            const RowMatch *match = matchAt(index.row());
            return match ? match->line : QString();
        }
        // The column number less one indexes the row's dates, so the date columns must follow Name
        // directly and in the order of the dates.
        return dateText(index.row(), index.column() - 1);
    }
    if (role == Qt::ToolTipRole && column == ResultColumn::Match) {
        if (const RowMatch *match = matchAt(index.row()))
            return tr("Line %1").arg(match->lineNumber);
    }
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole && section == int(ResultColumn::Size))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (ResultColumn(section)) {
    case ResultColumn::Name:
        return tr("Name");
    case ResultColumn::Creation:
        return tr("Creation");
    case ResultColumn::LastAccess:
        return tr("Last Access");
    case ResultColumn::LastWrite:
        return tr("Last Write");
    case ResultColumn::Size:
        return tr("Size");
    case ResultColumn::Match:
        return tr("Match");
    case ResultColumn::Count:
        break;
    }
    return {};
}

Qt::ItemFlags ResultModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                          | Qt::ItemNeverHasChildren;
    if (index.column() == int(ResultColumn::Name))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList ResultModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
}

QMimeData *ResultModel::mimeData(const QModelIndexList &indexes) const
{
    std::vector<int> rows;
    for (const QModelIndex &index : indexes)
        rows.push_back(index.row());
    // The indexes are one per selected cell, so a row may come once for each column; sorting and
    // dropping repeats gives each file once, in the list's order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<QUrl> urls;
    QStringList lines;
    for (const int row : rows) {
        const QByteArray path = pathAt(row);
        urls.append(platform::fileUrl(path));
        lines.append(platform::exactPathText(path));
    }
    // The caller takes ownership of the returned object, as Qt's drag and clipboard code expects.
    auto *data = new QMimeData;
    data->setUrls(urls);
    data->setText(lines.join(u'\n'));
    return data;
}

// Takes rows out of the list only, not files off the disk. A range that is empty or reaches past
// the shown rows is refused whole, before anything changes.
bool ResultModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_shown)
        return false;
    beginRemoveRows({}, row, row + count - 1);
    ++m_layoutVersion;
    // This must come before the rows are moved: stored() finds a row by its present place, and the
    // side tables are keyed by what the row holds.
    for (int i = row; i < row + count; ++i) {
        m_shownSize -= sizeOf(stored(i));
        forget(stored(i));
    }
    if (m_filter) {
        // The shown rows of the run lie apart among hidden ones; those after them move up by
        // the run's length, and so do the places of the shown rows below it.
        const auto first = m_visible.begin() + row, last = first + count;
        StoredRow *rows = m_rows.data();
        std::size_t write = *first;
        auto next = first;
        // One pass closes the gaps, buffered rows included. With shown slots 1, 4 and 6 of eight,
        // removing the first two shown rows moves slots 2 and 3 to 1 and 2, and 5 to 7 to 3 to 5;
        // the remaining shown slot 6 becomes 4.
        for (std::size_t read = *first; read < std::size_t(m_rows.size()); ++read) {
            if (next != last && read == *next)
                ++next;
            else
                rows[write++] = rows[read];
        }
        m_rows.resize(qsizetype(write));
        for (auto it = last; it != m_visible.end(); ++it)
            *it -= std::size_t(count);
        m_visible.erase(first, last);
    } else {
        m_rows.remove(row, count);
    }
    m_shown -= count;
    // Every removed row was shown and so already flushed; buffered rows stay beyond m_flushed and
    // are still announced by the next flush().
    m_flushed -= count;
    endRemoveRows();
    return true;
}

quint64 ResultModel::append(const QByteArray &path, const Dates &dates, const platform::FileIdentity &identity,
                            quint64 size)
{
    const auto [folder, name] = splitPath(path);
    return store(m_folders.add(folder, identity.rootLength), name, dates, identity, size);
}

// Looks the folder up only when it differs from the last one. keeps() shares that memory and
// overwrites it, which does no harm because number and path are always set together. The null test
// tells an empty memory from a folder whose path is empty.
quint64 ResultModel::append(const QByteArray &folder, const QByteArray &name, const Dates &dates,
                            const platform::FileIdentity &identity, quint64 size)
{
    // A walk hands all the files of one folder in a row.
    if (folder != m_lastFolder.second || m_lastFolder.second.isNull())
        m_lastFolder = {m_folders.add(folder, identity.rootLength), folder};
    return store(m_lastFolder.first, name, dates, identity, size);
}

quint64 ResultModel::appendRow(const ResultRow &row)
{
    const quint64 id = append(row.path, row.dates, row.identity, row.size);
    // The row is shown at once, if the filter keeps it, along with any others that were waiting.
    flush();
    return id;
}

quint64 ResultModel::store(quint32 folder, QByteArrayView name, const Dates &dates, const platform::FileIdentity &identity,
                           quint64 size)
{
    static_assert(sizeof(StoredRow) == 32, "a row's budget: 32 bytes beside its name");
    StoredRow row{};
    // This offset also serves as the row's lasting key: it is the lower half of its id and the key
    // in m_wide and m_renamed, so it must not change when the file is renamed.
    row.name = storeName(name);
    row.folder = folder;
    RowValues values{{}, size, identity.known() ? identity.device : 0, identity.inode};
    for (std::size_t i = 0; i < dates.size(); ++i)
        values.times[i] = packTime(dates[i]);
    setValues(row, values, identity.known() && identity.regular);
    m_rows.push_back(row);
    if (!m_flushTimer.isActive())
        m_flushTimer.start(flushInterval());
    return idOf(row);
}

quint32 ResultModel::storeName(QByteArrayView name)
{
    // Names are stored end to end with a NUL after each, and nameOf() finds the end by it; a NUL
    // inside would cut the name short.
    if (name.contains('\0'))
        throw std::invalid_argument("a file name holds no NUL byte");
    // Offsets are 32 bits wide. Refusing equality as well leaves room for the closing NUL.
    if (quint64(m_names.size()) + quint64(name.size()) >= std::numeric_limits<quint32>::max())
        throw std::length_error("too many files");
    const auto at = quint32(m_names.size());
    m_names.append(name).append('\0');
    // Even an empty name takes up its NUL, so no two calls between clears return the same offset
    // and ids stay distinct.
    return at;
}

// Gives the pair's place in m_devices plus one, adding it if it is new. The upper half of the
// inode is part of the key, so a row needs to hold only the lower half: inode 0x100000005 is
// stored as 5 beside a pair whose second value is 1.
std::optional<quint16> ResultModel::deviceIndex(quint64 device, quint32 inodeHigh)
{
    // Rows come folder by folder, so most share the device of the row before.
    const std::pair key{device, inodeHigh};
    if (m_lastDevice > 0 && m_devices[m_lastDevice - 1] == key)
        return m_lastDevice;
    if (const auto it = m_deviceIndex.constFind(key); it != m_deviceIndex.cend())
        return m_lastDevice = *it;
    // The table is full, so the caller keeps this row's values in m_wide instead; devices already
    // listed go on being found.
    if (m_devices.size() >= MaxDevices)
        return std::nullopt;
    m_devices.push_back(key);
    m_deviceIndex.insert(key, quint16(m_devices.size()));
    return m_lastDevice = quint16(m_devices.size());
}

void ResultModel::setValues(StoredRow &row, const RowValues &values, bool regular)
{
    // The rename mark concerns the name, not the values, so it outlives the rewrite of all the
    // other bits.
    const quint16 kept = row.device & RenamedBit;
    std::array<quint32, DateColumnCount> times{};
    bool fits = values.size < SizeLimit;
    for (std::size_t i = 0; fits && i < times.size(); ++i) {
        const std::optional<quint32> compact = compactTime(values.times[i]);
        fits = compact.has_value();
        times[i] = compact.value_or(0);
    }
    std::optional<quint16> device = 0;
    // The device is looked up last, so a row that is already too wide uses up no table entry.
    // Inode 0 counts as no identity and leaves the index 0.
    if (fits && values.inode != 0)
        fits = (device = deviceIndex(values.device, quint32(values.inode >> 32))).has_value();
    // A row may change from wide to compact, so its old entry goes first; it is put back below if
    // the new values do not fit either.
    if (row.device & WideBit)
        m_wide.remove(row.name);
    if (!fits) {
        // A wide row keeps its flags but no device index, and its other fields are zeroed, since
        // valuesOf(), sizeOf() and timeOf() test WideBit before they read them.
        row.device = kept | WideBit | (regular ? RegularBit : 0);
        row.inode = row.sizeLow = 0;
        row.sizeHigh = 0;
        row.times = {};
        m_wide.insert(row.name, values);
        return;
    }
    row.device = kept | *device | (regular ? RegularBit : 0);
    row.inode = quint32(values.inode);
    row.sizeHigh = quint16(values.size >> 32);
    row.sizeLow = quint32(values.size);
    row.times = times;
}

ResultModel::RowValues ResultModel::valuesOf(const StoredRow &row) const
{
    if (row.device & WideBit)
        return m_wide.value(row.name);
    RowValues values{{}, sizeOf(row), 0, 0};
    for (std::size_t i = 0; i < row.times.size(); ++i)
        values.times[i] = expandTime(row.times[i]);
    // Index 0 means no identity and leaves device and inode 0. Otherwise the inode is put together
    // from the table's upper half and the row's lower half.
    if (const quint16 index = row.device & DeviceMask) {
        const auto &[device, inodeHigh] = m_devices[index - 1];
        values.device = device;
        values.inode = quint64(inodeHigh) << 32 | row.inode;
    }
    return values;
}

quint64 ResultModel::sizeOf(const StoredRow &row) const
{
    if (row.device & WideBit)
        return m_wide.value(row.name).size;
    return quint64(row.sizeHigh) << 32 | row.sizeLow;
}

platform::FileIdentity ResultModel::identityAt(int row) const
{
    const StoredRow &kept = stored(row);
    const quint32 root = m_folders.rootLength(kept.folder);
    const RowValues values = valuesOf(kept);
    if (values.inode == 0)
        return {0, 0, false, root};
    return {values.device, values.inode, (kept.device & RegularBit) != 0, root};
}

// For a renamed row, m_renamed leads from the original offset to that of the present name. The
// view points into m_names and holds only until a name is added or the list is cleared.
QByteArrayView ResultModel::nameOf(const StoredRow &row) const
{
    const quint32 at = row.device & RenamedBit ? m_renamed.value(row.name) : row.name;
    const char *name = m_names.constData() + at;
    return QByteArrayView(name, qsizetype(std::strlen(name)));
}

void ResultModel::forget(const StoredRow &row)
{
    m_matches.remove(idOf(row));
    if (row.device & WideBit)
        m_wide.remove(row.name);
    if (row.device & RenamedBit)
        m_renamed.remove(row.name);
}

int ResultModel::removalInterval() const
{
    // The interval grows by 1 ms for every 50,000 shown rows, so a million rows add 20 ms, up to
    // the fixed maximum.
    return std::min(FlushIntervalMs + m_shown / 50'000, MaxRemovalIntervalMs);
}

void ResultModel::flush()
{
    m_flushTimer.stop();
    const int total = int(m_rows.size());
    if (total == m_flushed)
        return;
    ++m_orderVersion;
    if (m_filter) {
        // New slots are higher than those already in m_visible, so appending them keeps it
        // ascending, which removeRows() and the binary search in rowOfId() depend on.
        for (std::size_t slot = std::size_t(m_flushed); slot < std::size_t(total); ++slot)
            if (keeps(slot))
                m_visible.push_back(slot);
    }
    m_flushed = total;
    const int shown = m_filter ? int(m_visible.size()) : total;
    // The filter may have hidden all the new rows; an insertion of no rows must not be announced.
    if (shown == m_shown)
        return;
    // A view sees only m_shown, so m_visible and m_flushed could move on earlier, while m_shown
    // itself may change only between the begin and end calls.
    beginInsertRows({}, m_shown, shown - 1);
    for (int row = m_shown; row < shown; ++row)
        m_shownSize += sizeOf(stored(row));
    m_shown = shown;
    endInsertRows();
}

bool ResultModel::keeps(std::size_t slot)
{
    // Reading through a const list matters: the plain operator[] would make QList copy all its
    // rows while a Reordering still shares them.
    const StoredRow &row = std::as_const(m_rows)[qsizetype(slot)];
    if (row.folder >= m_folderVerdicts.size())
        m_folderVerdicts.resize(std::size_t(m_folders.size())); // a folder that came after the filter
    // Rows come folder by folder, unless sorted by a date or the size.
    if (row.folder != m_lastFolder.first || m_lastFolder.second.isNull())
        m_lastFolder = {row.folder, m_folders.path(row.folder)};
    // What the folder's path decides is worked out at its first row and kept under its number for
    // the rest, until the filter changes.
    std::optional<PathFilter::Folder> &verdict = m_folderVerdicts[row.folder];
    if (!verdict)
        verdict = m_filter->folder(m_lastFolder.second);
    return m_filter->matches(*verdict, m_lastFolder.second, nameOf(row));
}

void ResultModel::setFilter(std::optional<PathFilter> filter)
{
    beginResetModel();
    ++m_layoutVersion; // a sort under way sorts the rows shown now
    m_filter = std::move(filter);
    m_visible = {};
    m_folderVerdicts = {};
    m_shownSize = 0;
    if (m_filter) {
        m_folderVerdicts.resize(std::size_t(m_folders.size()));
        // Only flushed rows are tested here; buffered ones meet the new filter when flush() takes
        // them in.
        for (std::size_t slot = 0; slot < std::size_t(m_flushed); ++slot)
            if (keeps(slot))
                m_visible.push_back(slot);
        m_shown = int(m_visible.size());
    } else {
        m_shown = m_flushed;
    }
    for (int row = 0; row < m_shown; ++row)
        m_shownSize += sizeOf(stored(row));
    endResetModel();
}

void ResultModel::clear()
{
    m_flushTimer.stop();
    beginResetModel();
    // Assigning an empty list lets go of the memory, where QList::clear() would keep an unshared
    // list's capacity.
    m_rows = {};
    m_folders.clear();
    m_lastFolder = {};
    m_names = {};
    m_devices = {};
    m_deviceIndex = {};
    // deviceIndex() reads m_devices at this index without a range check, so it must return to 0
    // together with the table.
    m_lastDevice = 0;
    m_wide = {};
    m_renamed = {};
    m_listId = newListId();
    m_shown = m_flushed = 0;
    m_shownSize = 0;
    m_filter.reset();
    m_visible = {};
    m_folderVerdicts = {};
    // Offsets in the name store rise again with the slots, so rowOfId() may search by halves until
    // the next reorder.
    m_inFoundOrder = true;
    ++m_orderVersion;
    ++m_layoutVersion;
    ++m_clearCount;
    m_dayTexts.clear();
    m_matches.clear();
    endResetModel();
}

void ResultModel::setMatch(quint64 id, RowMatch match)
{
    // Matches are kept by id rather than by row number, so they stay with their files through
    // sorting, filtering and the removal of other rows.
    m_matches.insert(id, std::move(match));
}

const RowMatch *ResultModel::matchAt(int row) const
{
    const auto it = m_matches.constFind(idAt(row));
    // The pointer leads into m_matches and is good only until a match is added or removed.
    return it == m_matches.cend() ? nullptr : &*it;
}

ResultRow ResultModel::rowAt(int row) const
{
    ResultRow value{idAt(row), pathAt(row), {}, identityAt(row), sizeAt(row)};
    for (std::size_t i = 0; i < value.dates.size(); ++i)
        value.dates[i] = timeOf(row, int(i));
    return value;
}

ResultModel::NameList ResultModel::nameList() const
{
    // The copy of m_names shares its bytes with the model until either changes, so the list can be
    // read while the model goes on taking rows. Rows carry the offset of their present name, in
    // shown order.
    NameList list{m_folders.paths(), m_names, {}};
    list.rows.reserve(std::size_t(m_shown));
    for (int row = 0; row < m_shown; ++row) {
        const StoredRow &kept = stored(row);
        list.rows.push_back({kept.device & RenamedBit ? m_renamed.value(kept.name) : kept.name, kept.folder});
    }
    return list;
}

QByteArray ResultModel::pathAt(int row) const
{
    const StoredRow &kept = stored(row);
    return m_folders.path(kept.folder).append(nameOf(kept));
}

QString ResultModel::caption(int row) const
{
    return platform::displayPath(pathAt(row));
}

platform::DateTime ResultModel::timeOf(int row, int dateIndex) const
{
    const StoredRow &kept = stored(row);
    // A wide row holds the 64-bit packed form already, while a compact one must be expanded to it
    // first; both give whole seconds.
    if (kept.device & WideBit)
        return unpackTime(m_wide.value(kept.name).times[std::size_t(dateIndex)]);
    return unpackTime(expandTime(kept.times[std::size_t(dateIndex)]));
}

QString ResultModel::dateText(int row, int dateIndex) const
{
    return dayText(timeOf(row, dateIndex));
}

bool ResultModel::samePath(int a, int b) const
{
    const StoredRow &first = stored(a), &second = stored(b);
    return first.folder == second.folder && nameOf(first) == nameOf(second);
}

double ResultModel::dayAt(int row, int dateIndex) const
{
    const double value = timeOf(row, dateIndex);
    // NaN compares false with everything and would break a sort's ordering, so rows without a time
    // get minus infinity: they are equal to one another and come before every date. Times on the
    // same day compare equal.
    return std::isnan(value) ? -std::numeric_limits<double>::infinity() : std::trunc(value);
}

int ResultModel::rowOfId(quint64 id, int hint) const
{
    // A caller that remembers where the row was is answered without a search if it has not moved.
    if (hint >= 0 && hint < m_shown && idAt(hint) == id)
        return hint;
    if ((id & ~quint64(std::numeric_limits<quint32>::max())) != m_listId)
        return -1; // a row of another list
    // Until the first reorder, original name offsets rise from slot to slot, and neither a removal
    // nor a rename disturbs that, so halving finds the slot.
    if (m_inFoundOrder) {
        const auto end = m_rows.cbegin() + m_flushed;
        const auto it = std::lower_bound(m_rows.cbegin(), end, quint32(id),
                                         [](const StoredRow &row, quint32 name) { return row.name < name; });
        if (it == end || it->name != quint32(id))
            return -1;
        const std::size_t slot = std::size_t(it - m_rows.cbegin());
        if (!m_filter)
            return int(slot);
        // m_visible is ascending, so a second search turns the slot into a row number, or gives -1
        // when the filter hides the row.
        const auto shown = std::lower_bound(m_visible.begin(), m_visible.end(), slot);
        return shown != m_visible.end() && *shown == slot ? int(shown - m_visible.begin()) : -1;
    }
    for (int row = 0; row < m_shown; ++row)
        if (stored(row).name == quint32(id))
            return row;
    return -1;
}

int ResultModel::rowOfPath(const QByteArray &path) const
{
    const auto [folder, name] = splitPath(path);
    // Finding the folder's number first turns most comparisons below into one of integers, and a
    // folder the list does not know ends the search at once.
    const std::optional<quint32> found = m_folders.find(folder);
    if (!found)
        return -1;
    for (int row = 0; row < m_shown; ++row) {
        const StoredRow &kept = stored(row);
        if (kept.folder == *found && nameOf(kept) == name)
            return row;
    }
    return -1;
}

void ResultModel::storePath(StoredRow &kept, const QByteArray &path, const platform::FileIdentity &identity)
{
    const auto [folder, name] = splitPath(path);
    kept.folder = m_folders.add(folder, identity.rootLength);
    // The old name's bytes stay unused in the store until the next clear; the row keeps its id.
    const quint32 at = storeName(name);
    // The key is the original offset, so a second rename replaces the first one's entry instead of
    // chaining to it.
    m_renamed.insert(kept.name, at);
    kept.device |= RenamedBit;
    // Size and times stay as they were and only the identity is replaced. The values must be read
    // before setValues(), which drops a wide row's entry.
    RowValues values = valuesOf(kept);
    values.device = identity.known() ? identity.device : 0;
    values.inode = identity.inode;
    setValues(kept, values, identity.known() && identity.regular);
    ++m_orderVersion;
    ++m_layoutVersion;
}

void ResultModel::setPath(int row, const QByteArray &path, const platform::FileIdentity &identity)
{
    storePath(m_rows[qsizetype(slotOf(row))], path, identity);
    const QModelIndex caption = index(row, int(ResultColumn::Name));
    emit dataChanged(caption, caption, {Qt::DisplayRole, Qt::EditRole});
}

bool ResultModel::replacePath(const QByteArray &from, const QByteArray &to, const platform::FileIdentity &identity)
{
    if (const int row = rowOfPath(from); row >= 0) {
        setPath(row, to, identity);
        return true;
    }
    const auto [folder, name] = splitPath(from);
    const std::optional<quint32> found = m_folders.find(folder);
    if (!found)
        return false;
    // The shown rows have been ruled out, so a match here is one the filter hides. Buffered rows
    // are not searched.
    for (std::size_t slot = 0; slot < std::size_t(m_flushed); ++slot) {
        StoredRow &kept = m_rows[qsizetype(slot)];
        if (kept.folder == *found && nameOf(kept) == name) {
            storePath(kept, to, identity); // a hidden row: no view knows it, so none is told
            return true;
        }
    }
    return false;
}

void ResultModel::reorder(const std::vector<int> &order)
{
    // The whole reorder on the calling thread; a caller with a long list can run arrange() on a
    // worker between the same two steps.
    Reordering prepared = copyRows();
    prepared.arrange(order);
    reorder(std::move(prepared));
}

ResultModel::Reordering ResultModel::copyRows() const
{
    Reordering copy;
    // QList shares the rows until one side changes them, so this copy is cheap on the interface
    // thread.
    copy.m_rows = m_rows; // the buffered rows too, which the order leaves out
    if (m_filter)
        copy.m_visible = m_visible;
    return copy;
}

void ResultModel::Reordering::arrange(const std::vector<int> &order)
{
    // `order` must name each row from 0 to its size less one exactly once, counted as they were
    // shown at the time of the copy.
    Q_ASSERT(m_visible.empty() ? order.size() <= std::size_t(m_rows.size()) : order.size() == m_visible.size());
    m_newRowOf.resize(order.size());
    // This is the inverse of `order`, for moving persistent indexes: the order {2, 0, 1} gives {1,
    // 2, 0}, so old row 0 is now row 1.
    for (std::size_t newRow = 0; newRow < order.size(); ++newRow)
        m_newRowOf[std::size_t(order[newRow])] = int(newRow);
    // The rows are read in the new order, from all over the list: several threads wait on
    // memory better than one.
    QList<StoredRow> sorted(qsizetype(order.size()));
    // Both pointers are taken before the threads start, so no thread can set off a copy of a
    // shared list; each part then writes only its own range.
    StoredRow *const to = sorted.data();
    const StoredRow *const from = std::as_const(m_rows).constData();
    const int parts = partCount(qsizetype(order.size()), RowsPerMovingPart);
    runParts(parts, [&](int part) {
        const auto [first, last] = partRange(qsizetype(order.size()), part, parts);
        for (auto newRow = std::size_t(first); newRow < std::size_t(last); ++newRow) {
            const auto row = std::size_t(order[newRow]);
            to[newRow] = from[m_visible.empty() ? row : m_visible[row]];
        }
    });
    m_rows = std::move(sorted);
    m_visible = {};
}

// Only valid while m_layoutVersion is what it was at the copy: a removal, rename, filter change,
// clear or other reorder since then would make the prepared rows stale. Rows flushed in the
// meantime do not change that version and are allowed for below.
void ResultModel::reorder(Reordering &&prepared)
{
    const auto arranged = std::size_t(prepared.m_rows.size());
    Q_ASSERT(arranged <= std::size_t(m_shown));
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    if (m_filter) {
        // The shown rows change places among the slots they hold; hidden rows stay where they
        // are, and so do the rows shown since the copy.
        StoredRow *rows = m_rows.data();
        // With shown slots 1 and 4, the first arranged row goes to slot 1 and the second to slot
        // 4; m_visible itself stays as it is and so remains ascending.
        for (std::size_t row = 0; row < arranged; ++row)
            rows[m_visible[row]] = std::as_const(prepared.m_rows)[qsizetype(row)];
    } else {
        // The rows shown since the copy and the buffered ones follow, as they were.
        // The old rows go with `prepared`, for its owner to free, on a worker if it likes.
        prepared.m_rows.append(m_rows.sliced(qsizetype(arranged)));
        m_rows.swap(prepared.m_rows);
    }
    m_inFoundOrder = false;
    ++m_orderVersion;
    ++m_layoutVersion;

    // Read after layoutAboutToBeChanged, since views and selection models may make persistent
    // indexes in answer to it. Moving these keeps the selection and the current row on the same
    // files.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before) {
        const std::size_t row = std::size_t(index.row());
        // Rows shown since the copy are not in m_newRowOf and keep their numbers.
        after.append(this->index(row < arranged ? prepared.m_newRowOf[row] : int(row), index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString ResultModel::dayText(platform::DateTime value) const
{
    // The range test also keeps the conversion to an integer below within what qint64 can hold.
    if (!std::isfinite(value) || std::fabs(value) > MaxShownDay)
        return {};
    const qint64 day = qint64(std::trunc(value));
    if (const auto it = m_dayTexts.constFind(day); it != m_dayTexts.cend())
        return *it;
    // A full cache is emptied as a whole, which costs no more than formatting the days in view
    // again.
    if (m_dayTexts.size() >= MaxCachedDays)
        m_dayTexts.clear();
    return *m_dayTexts.insert(day, m_formatter(platform::DateTime(day)));
}

} // namespace brindle
