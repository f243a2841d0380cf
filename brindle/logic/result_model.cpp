#include "brindle/logic/result_model.h"

#include "platform/time/locale_dates.h"
#include "platform/fs/paths.h"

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

using Words = unsigned __int128;

Words wordsOf(const std::array<quint64, 2> &times)
{
    return (Words(times[1]) << 64) | times[0];
}

QString shortDateText(platform::DateTime day)
{
    const platform::DateLocale &locale = platform::currentDateLocale();
    return platform::formatDate(locale.shortDateFormat, day, locale);
}

// The folder part of a path (up to and with its last '/') and the name after it.
std::pair<QByteArrayView, QByteArrayView> splitPath(const QByteArray &path)
{
    const qsizetype cut = path.lastIndexOf('/') + 1;
    return {QByteArrayView(path).first(cut), QByteArrayView(path).sliced(cut)};
}

} // namespace

ResultModel::ResultModel(QObject *parent, DateFormatter formatter)
    : QAbstractTableModel(parent), m_formatter(formatter ? std::move(formatter) : shortDateText)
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
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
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

bool ResultModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_shown)
        return false;
    beginRemoveRows({}, row, row + count - 1);
    ++m_layoutVersion;
    if (!m_matches.isEmpty()) {
        for (int i = row; i < row + count; ++i)
            m_matches.remove(stored(i).id);
    }
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    m_shown -= count;
    endRemoveRows();
    return true;
}

quint64 ResultModel::append(const QByteArray &path, const Dates &dates)
{
    const auto [folder, name] = splitPath(path);
    return store(folderIndex(folder.toByteArray()), name, dates);
}

quint64 ResultModel::append(const QByteArray &folder, const QByteArray &name, const Dates &dates)
{
    return store(folderIndex(folder), name, dates);
}

quint32 ResultModel::folderIndex(const QByteArray &folder)
{
    // A walk hands all the files of one folder in a row.
    if (!m_folders.empty() && m_folders.back() == folder)
        return quint32(m_folders.size() - 1);
    const auto it = m_folderIndex.constFind(folder);
    if (it != m_folderIndex.cend())
        return *it;
    // A copy of its own: the caller's buffer may hold spare room, and changes.
    m_folders.push_back(QByteArray(folder.constData(), folder.size()));
    m_folderIndex.insert(m_folders.back(), quint32(m_folders.size() - 1));
    return quint32(m_folders.size() - 1);
}

quint64 ResultModel::store(quint32 folder, QByteArrayView name, const Dates &dates)
{
    Words packed = 0;
    for (std::size_t i = 0; i < dates.size(); ++i)
        packed |= Words(packTime(dates[i])) << (PackedBits * i);
    static_assert(sizeof(StoredRow) == 40, "a row's budget: 40 bytes beside its name");
    StoredRow row{++s_lastId, 0, {quint64(packed), quint64(packed >> 64)}, folder, 0};
    setName(row, name);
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
    if (total == m_shown)
        return;
    ++m_orderVersion;
    beginInsertRows({}, m_shown, total - 1);
    m_shown = total;
    endInsertRows();
}

void ResultModel::clear()
{
    m_flushTimer.stop();
    beginResetModel();
    m_rows = {};
    m_folders = {};
    m_folderIndex = {};
    m_names = {};
    m_shown = 0;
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
    ResultRow value{idAt(row), pathAt(row), {}};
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
    if (hint >= 0 && hint < m_shown && m_rows[std::size_t(hint)].id == id)
        return hint;
    const auto end = m_rows.begin() + m_shown;
    if (m_inFoundOrder) {
        const auto it = std::lower_bound(m_rows.begin(), end, id,
                                         [](const StoredRow &row, quint64 value) { return row.id < value; });
        return it != end && it->id == id ? int(it - m_rows.begin()) : -1;
    }
    const auto it = std::find_if(m_rows.begin(), end, [id](const StoredRow &row) { return row.id == id; });
    return it != end ? int(it - m_rows.begin()) : -1;
}

int ResultModel::rowOfPath(const QByteArray &path) const
{
    const auto [folder, name] = splitPath(path);
    const auto found = m_folderIndex.constFind(folder.toByteArray());
    if (found == m_folderIndex.cend())
        return -1;
    const auto end = m_rows.begin() + m_shown;
    const auto it = std::find_if(m_rows.begin(), end, [&](const StoredRow &row) {
        return row.folder == *found && nameOf(row) == name;
    });
    return it != end ? int(it - m_rows.begin()) : -1;
}

void ResultModel::setPath(int row, const QByteArray &path)
{
    const auto [folder, name] = splitPath(path);
    StoredRow &kept = m_rows[std::size_t(row)];
    kept.folder = folderIndex(folder.toByteArray());
    // The old name's bytes stay unused in the store until the next clear.
    setName(kept, name);
    ++m_orderVersion;
    ++m_layoutVersion;
    const QModelIndex caption = index(row, int(ResultColumn::Name));
    emit dataChanged(caption, caption, {Qt::DisplayRole, Qt::EditRole});
}

void ResultModel::reorder(const std::vector<int> &order)
{
    Reordering prepared = copyRows();
    prepared.arrange(order);
    reorder(std::move(prepared));
}

ResultModel::Reordering ResultModel::copyRows() const
{
    Reordering copy;
    copy.m_rows.assign(m_rows.begin(), m_rows.begin() + m_shown);
    return copy;
}

void ResultModel::Reordering::arrange(const std::vector<int> &order)
{
    Q_ASSERT(order.size() == m_rows.size());
    std::vector<StoredRow> sorted;
    sorted.reserve(m_rows.size());
    m_newRowOf.resize(order.size());
    for (std::size_t newRow = 0; newRow < order.size(); ++newRow) {
        m_newRowOf[std::size_t(order[newRow])] = int(newRow);
        sorted.push_back(m_rows[std::size_t(order[newRow])]);
    }
    m_rows = std::move(sorted);
}

void ResultModel::reorder(Reordering &&prepared)
{
    const std::size_t arranged = prepared.m_rows.size();
    Q_ASSERT(arranged <= std::size_t(m_shown));
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The rows shown since the copy and the buffered ones follow, as they were.
    prepared.m_rows.insert(prepared.m_rows.end(), m_rows.begin() + std::ptrdiff_t(arranged), m_rows.end());
    m_rows = std::move(prepared.m_rows);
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
