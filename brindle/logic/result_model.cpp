#include "brindle/logic/result_model.h"

#include "brindle/logic/parallel_parts.h"
#include "brindle/logic/size_text.h"
#include "platform/time/locale_dates.h"
#include "platform/fs/desktop_files.h"
#include "platform/fs/paths.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace brindle {

namespace {

// Ids are unique for the life of the program, so an id kept from an earlier search never names
// a row of a later one.
quint64 s_lastId = 0;

// Distinct days shown are few (files share their dates); this only bounds a pathological list.
constexpr qsizetype MaxCachedDays = 1 << 16;

// Below this many rows a thread moves in a reorder, starting one would cost more than it saves.
constexpr qsizetype RowsPerMovingPart = 50'000;

// Beyond this many days from 1899 (the calendar's years 1 to 9999) a date has no text.
constexpr double MaxShownDay = 1e7;

// A date-time value to the second in 42 bits: its day (the whole part, biased to be positive) in
// the upper 25 bits, the seconds of the day in the lower 17; 0 for a value that names no time.
// Three of them fill 126 bits of two words.
constexpr int PackedBits = 42, SecondBits = 17;
constexpr qint64 DayBias = qint64(1) << 24;
constexpr quint64 PackedMask = (quint64(1) << PackedBits) - 1;
constexpr double SecondsPerDay = 86400, MsPerDay = 86400000;

quint64 packTime(platform::DateTime value)
{
    if (!std::isfinite(value))
        return 0;
    const double day = std::clamp(std::trunc(value), double(1 - DayBias), double(DayBias - 1));
    // The milliseconds of the day as the date decoder rounds them, then whole seconds.
    const double fraction = std::fabs(value - std::trunc(value));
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

// A row's device: 0 where its identity is not known, else one more than its index in the
// model's table of devices, with the high bit set for a regular file.
constexpr quint16 RegularBit = 0x8000;
constexpr std::size_t MaxDevices = RegularBit - 1;

using Words = unsigned __int128;

Words wordsOf(const std::array<quint64, 2> &times)
{
    return (Words(times[1]) << 64) | times[0];
}

// The folder part of a path (up to and with its last '/') and the name after it.
std::pair<QByteArrayView, QByteArrayView> splitPath(const QByteArray &path)
{
    const qsizetype cut = path.lastIndexOf('/') + 1;
    return {QByteArrayView(path).first(cut), QByteArrayView(path).sliced(cut)};
}

} // namespace

ResultModel::DateFormatter ResultModel::shortDates(const platform::DateLocale &locale)
{
    return [locale](platform::DateTime day) { return platform::formatDate(locale.shortDateFormat, day, locale); };
}

ResultModel::ResultModel(QObject *parent, DateFormatter formatter)
    : QAbstractTableModel(parent), m_formatter(formatter ? std::move(formatter) : shortDates(platform::systemDateLocale()))
{
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &ResultModel::flush);
}

QModelIndex ResultModel::index(int row, int column, const QModelIndex &parent) const
{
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
    if (role == Qt::DisplayRole || (role == Qt::EditRole && column == ResultColumn::Name)) {
        if (column == ResultColumn::Name)
            return caption(index.row());
        if (column == ResultColumn::Match) {
            const RowMatch *match = matchAt(index.row());
            return match ? match->line : QString();
        }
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
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<QUrl> urls;
    QStringList lines;
    for (const int row : rows) {
        const QByteArray path = pathAt(row);
        urls.append(platform::fileUrl(path));
        lines.append(platform::exactPathText(path));
    }
    auto *data = new QMimeData;
    data->setUrls(urls);
    data->setText(lines.join(u'\n'));
    return data;
}

bool ResultModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_shown)
        return false;
    beginRemoveRows({}, row, row + count - 1);
    ++m_layoutVersion;
    for (int i = row; i < row + count; ++i) {
        m_shownSize -= stored(i).size;
        m_matches.remove(stored(i).id);
    }
    if (m_filter) {
        // The shown rows of the run lie apart among hidden ones; those after them move up by
        // the run's length, and so do the places of the shown rows below it.
        const auto first = m_visible.begin() + row, last = first + count;
        std::size_t write = *first;
        auto next = first;
        for (std::size_t read = *first; read < m_rows.size(); ++read) {
            if (next != last && read == *next)
                ++next;
            else
                m_rows[write++] = m_rows[read];
        }
        m_rows.resize(write);
        for (auto it = last; it != m_visible.end(); ++it)
            *it -= std::size_t(count);
        m_visible.erase(first, last);
    } else {
        m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    }
    m_shown -= count;
    m_flushed -= count;
    endRemoveRows();
    return true;
}

quint64 ResultModel::append(const QByteArray &path, const Dates &dates, const platform::FileIdentity &identity,
                            quint64 size)
{
    const auto [folder, name] = splitPath(path);
    return store(folderIndex(folder.toByteArray(), identity.rootLength), name, dates, identity, size);
}

quint64 ResultModel::append(const QByteArray &folder, const QByteArray &name, const Dates &dates,
                            const platform::FileIdentity &identity, quint64 size)
{
    return store(folderIndex(folder, identity.rootLength), name, dates, identity, size);
}

quint64 ResultModel::appendRow(const ResultRow &row)
{
    const quint64 id = append(row.path, row.dates, row.identity, row.size);
    flush();
    return id;
}

quint32 ResultModel::folderIndex(const QByteArray &folder, quint32 rootLength)
{
    // A walk hands all the files of one folder in a row. A folder known already keeps the
    // search's folder it came with: below that, the search met no link on the way to it.
    if (!m_folders.empty() && m_folders.back() == folder)
        return quint32(m_folders.size() - 1);
    const auto it = m_folderIndex.constFind(folder);
    if (it != m_folderIndex.cend())
        return *it;
    // A copy of its own: the caller's buffer may hold spare room, and changes.
    m_folders.push_back(QByteArray(folder.constData(), folder.size()));
    m_folderRoots.push_back(std::min(rootLength, quint32(folder.size())));
    m_folderIndex.insert(m_folders.back(), quint32(m_folders.size() - 1));
    return quint32(m_folders.size() - 1);
}

quint64 ResultModel::store(quint32 folder, QByteArrayView name, const Dates &dates, const platform::FileIdentity &identity,
                           quint64 size)
{
    Words packed = 0;
    for (std::size_t i = 0; i < dates.size(); ++i)
        packed |= Words(packTime(dates[i])) << (PackedBits * i);
    static_assert(sizeof(StoredRow) == 56, "a row's budget: 56 bytes beside its name");
    StoredRow row{++s_lastId, 0, {quint64(packed), quint64(packed >> 64)}, 0, size, folder, 0, 0};
    setName(row, name);
    setIdentity(row, identity);
    m_rows.push_back(row);
    if (!m_flushTimer.isActive())
        m_flushTimer.start(flushInterval());
    return s_lastId;
}

void ResultModel::setName(StoredRow &row, QByteArrayView name)
{
    // A name of a real file has at most 255 bytes; a longer one is kept whole all the same.
    if (name.size() > std::numeric_limits<quint16>::max())
        throw std::length_error("file name too long");
    row.nameOffset = quint64(m_names.size());
    row.nameLength = quint16(name.size());
    m_names.append(name);
}

void ResultModel::setIdentity(StoredRow &row, const platform::FileIdentity &identity)
{
    row.inode = identity.inode;
    row.device = 0;
    if (!identity.known())
        return;
    // Rows come folder by folder, so most share the device of the row before.
    auto it = std::find(m_devices.rbegin(), m_devices.rend(), identity.device);
    if (it == m_devices.rend()) {
        if (m_devices.size() >= MaxDevices)
            throw std::length_error("too many file systems");
        m_devices.push_back(identity.device);
        it = m_devices.rbegin();
    }
    row.device = quint16(m_devices.rend() - it) | (identity.regular ? RegularBit : 0);
}

platform::FileIdentity ResultModel::identityAt(int row) const
{
    const StoredRow &kept = stored(row);
    const quint16 index = kept.device & ~RegularBit;
    const quint32 root = m_folderRoots[kept.folder];
    if (index == 0)
        return {0, 0, false, root};
    return {m_devices[index - 1], kept.inode, (kept.device & RegularBit) != 0, root};
}

QByteArrayView ResultModel::nameOf(const StoredRow &row) const
{
    return QByteArrayView(m_names.constData() + row.nameOffset, row.nameLength);
}

int ResultModel::flushInterval() const
{
    return std::min(FlushIntervalMs + m_shown / 1000, MaxFlushIntervalMs);
}

void ResultModel::flush()
{
    m_flushTimer.stop();
    const int total = int(m_rows.size());
    if (total == m_flushed)
        return;
    ++m_orderVersion;
    if (m_filter) {
        for (std::size_t slot = std::size_t(m_flushed); slot < std::size_t(total); ++slot)
            if (keeps(slot))
                m_visible.push_back(slot);
    }
    m_flushed = total;
    const int shown = m_filter ? int(m_visible.size()) : total;
    if (shown == m_shown)
        return;
    beginInsertRows({}, m_shown, shown - 1);
    for (int row = m_shown; row < shown; ++row)
        m_shownSize += stored(row).size;
    m_shown = shown;
    endInsertRows();
}

bool ResultModel::keeps(std::size_t slot)
{
    const StoredRow &row = m_rows[slot];
    if (row.folder >= m_folderVerdicts.size())
        m_folderVerdicts.resize(m_folders.size()); // a folder that came after the filter
    std::optional<PathFilter::Folder> &verdict = m_folderVerdicts[row.folder];
    if (!verdict)
        verdict = m_filter->folder(m_folders[row.folder]);
    return m_filter->matches(*verdict, m_folders[row.folder], nameOf(row));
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
        m_folderVerdicts.resize(m_folders.size());
        for (std::size_t slot = 0; slot < std::size_t(m_flushed); ++slot)
            if (keeps(slot))
                m_visible.push_back(slot);
        m_shown = int(m_visible.size());
    } else {
        m_shown = m_flushed;
    }
    for (int row = 0; row < m_shown; ++row)
        m_shownSize += stored(row).size;
    endResetModel();
}

void ResultModel::clear()
{
    m_flushTimer.stop();
    beginResetModel();
    m_rows = {};
    m_folders = {};
    m_folderRoots = {};
    m_folderIndex = {};
    m_names = {};
    m_devices = {};
    m_shown = m_flushed = 0;
    m_shownSize = 0;
    m_filter.reset();
    m_visible = {};
    m_folderVerdicts = {};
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
    m_matches.insert(id, std::move(match));
}

const RowMatch *ResultModel::matchAt(int row) const
{
    const auto it = m_matches.constFind(stored(row).id);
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
    NameList list{m_folders, m_names, {}};
    list.rows.reserve(std::size_t(m_shown));
    for (int row = 0; row < m_shown; ++row) {
        const StoredRow &kept = stored(row);
        list.rows.push_back({kept.nameOffset, kept.folder, kept.nameLength});
    }
    return list;
}

QByteArray ResultModel::pathAt(int row) const
{
    const StoredRow &kept = stored(row);
    const QByteArray &folder = m_folders[kept.folder];
    QByteArray path;
    path.reserve(folder.size() + kept.nameLength);
    path.append(folder).append(nameOf(kept));
    return path;
}

QString ResultModel::caption(int row) const
{
    return platform::displayPath(pathAt(row));
}

platform::DateTime ResultModel::timeOf(int row, int dateIndex) const
{
    return unpackTime(quint64(wordsOf(stored(row).times) >> (PackedBits * dateIndex)) & PackedMask);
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
    return std::isnan(value) ? -std::numeric_limits<double>::infinity() : std::trunc(value);
}

int ResultModel::rowOfId(quint64 id, int hint) const
{
    if (hint >= 0 && hint < m_shown && stored(hint).id == id)
        return hint;
    if (m_inFoundOrder) {
        const auto end = m_rows.begin() + m_flushed;
        const auto it = std::lower_bound(m_rows.begin(), end, id,
                                         [](const StoredRow &row, quint64 value) { return row.id < value; });
        if (it == end || it->id != id)
            return -1;
        const std::size_t slot = std::size_t(it - m_rows.begin());
        if (!m_filter)
            return int(slot);
        const auto shown = std::lower_bound(m_visible.begin(), m_visible.end(), slot);
        return shown != m_visible.end() && *shown == slot ? int(shown - m_visible.begin()) : -1;
    }
    for (int row = 0; row < m_shown; ++row)
        if (stored(row).id == id)
            return row;
    return -1;
}

int ResultModel::rowOfPath(const QByteArray &path) const
{
    const auto [folder, name] = splitPath(path);
    const auto found = m_folderIndex.constFind(folder.toByteArray());
    if (found == m_folderIndex.cend())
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
    kept.folder = folderIndex(folder.toByteArray(), identity.rootLength);
    // The old name's bytes stay unused in the store until the next clear.
    setName(kept, name);
    setIdentity(kept, identity);
    ++m_orderVersion;
    ++m_layoutVersion;
}

void ResultModel::setPath(int row, const QByteArray &path, const platform::FileIdentity &identity)
{
    storePath(m_rows[slotOf(row)], path, identity);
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
    const auto found = m_folderIndex.constFind(folder.toByteArray());
    if (found == m_folderIndex.cend())
        return false;
    for (std::size_t slot = 0; slot < std::size_t(m_flushed); ++slot) {
        StoredRow &kept = m_rows[slot];
        if (kept.folder == *found && nameOf(kept) == name) {
            storePath(kept, to, identity); // a hidden row: no view knows it, so none is told
            return true;
        }
    }
    return false;
}

void ResultModel::reorder(const std::vector<int> &order)
{
    Reordering prepared = reordering();
    prepared.arrange(order);
    reorder(std::move(prepared));
}

ResultModel::Reordering ResultModel::reordering() const
{
    Reordering prepared;
    prepared.m_count = std::size_t(m_shown);
    prepared.m_capacity = m_rows.capacity();
    return prepared;
}

void ResultModel::Reordering::makeRoom()
{
    // The room is written here, so that the interface thread does not wait for the system to
    // find the memory. What it holds beyond the rows ordered is for the rows that come meanwhile.
    m_rows.reserve(std::max(m_capacity, m_count));
    m_rows.resize(m_count);
}

void ResultModel::Reordering::arrange(const std::vector<int> &order)
{
    Q_ASSERT(order.size() == m_count);
    m_order = order;
    m_newRowOf.resize(order.size());
    for (std::size_t newRow = 0; newRow < order.size(); ++newRow)
        m_newRowOf[std::size_t(order[newRow])] = int(newRow);
    if (m_rows.size() != m_count)
        makeRoom();
}

void ResultModel::reorder(Reordering &&prepared)
{
    const std::vector<int> &order = prepared.m_order;
    const std::size_t arranged = order.size();
    Q_ASSERT(arranged <= std::size_t(m_shown));
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Rows are read in the new order, from all over the list: several threads wait on memory
    // better than one.
    std::vector<StoredRow> &sorted = prepared.m_rows;
    const int parts = partCount(qsizetype(arranged), RowsPerMovingPart);
    runParts(parts, [&](int part) {
        const auto [first, last] = partRange(qsizetype(arranged), part, parts);
        for (auto row = std::size_t(first); row < std::size_t(last); ++row)
            sorted[row] = stored(order[row]);
    });
    if (m_filter) {
        // The shown rows change places among the slots they hold; hidden rows stay where they
        // are, and so do the rows shown since the order was taken.
        runParts(parts, [&](int part) {
            const auto [first, last] = partRange(qsizetype(arranged), part, parts);
            for (auto row = std::size_t(first); row < std::size_t(last); ++row)
                m_rows[m_visible[row]] = sorted[row];
        });
    } else {
        // The rows shown since the order was taken and the buffered ones follow, as they were.
        sorted.insert(sorted.end(), m_rows.begin() + std::ptrdiff_t(arranged), m_rows.end());
        m_rows.swap(sorted);
    }
    m_inFoundOrder = false;
    ++m_orderVersion;
    ++m_layoutVersion;

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before) {
        const std::size_t row = std::size_t(index.row());
        after.append(this->index(row < arranged ? prepared.m_newRowOf[row] : int(row), index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString ResultModel::dayText(platform::DateTime value) const
{
    if (!std::isfinite(value) || std::fabs(value) > MaxShownDay)
        return {};
    const qint64 day = qint64(std::trunc(value));
    if (const auto it = m_dayTexts.constFind(day); it != m_dayTexts.cend())
        return *it;
    if (m_dayTexts.size() >= MaxCachedDays)
        m_dayTexts.clear();
    return *m_dayTexts.insert(day, m_formatter(platform::DateTime(day)));
}

} // namespace brindle
