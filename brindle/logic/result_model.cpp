#include "brindle/logic/result_model.h"

#include "platform/locale_dates.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace brindle {

namespace {

// Ids are unique for the life of the program, so an id kept from an earlier search never names
// a row of a later one.
quint64 s_lastId = 0;

// Distinct days shown are few (files share their dates); this only bounds a pathological list.
constexpr qsizetype MaxCachedDays = 1 << 16;

QString shortDateText(platform::DateTime day)
{
    const platform::DateLocale &locale = platform::currentDateLocale();
    return platform::formatDate(locale.shortDateFormat, day, locale);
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
        return dateText(index.row(), index.column() - 1);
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
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    m_shown -= count;
    endRemoveRows();
    return true;
}

quint64 ResultModel::append(QByteArray path, const std::array<platform::DateTime, DateColumnCount> &dates)
{
    m_rows.push_back(ResultRow{++s_lastId, std::move(path), dates});
    if (!m_flushTimer.isActive())
        m_flushTimer.start(flushInterval());
    return s_lastId;
}

int ResultModel::flushInterval() const
{
    return std::min(FlushIntervalMs + m_shown / 4000, 250);
}

void ResultModel::flush()
{
    m_flushTimer.stop();
    const int total = int(m_rows.size());
    if (total == m_shown)
        return;
    beginInsertRows({}, m_shown, total - 1);
    m_shown = total;
    endInsertRows();
}

void ResultModel::clear()
{
    m_flushTimer.stop();
    beginResetModel();
    m_rows = {};
    m_shown = 0;
    m_inFoundOrder = true;
    m_dayTexts.clear();
    endResetModel();
}

QString ResultModel::caption(int row) const
{
    return platform::displayPath(rowAt(row).path);
}

QString ResultModel::dateText(int row, int dateIndex) const
{
    return dayText(rowAt(row).dates[std::size_t(dateIndex)]);
}

int ResultModel::rowOfId(quint64 id, int hint) const
{
    if (hint >= 0 && hint < m_shown && m_rows[std::size_t(hint)].id == id)
        return hint;
    const auto end = m_rows.begin() + m_shown;
    if (m_inFoundOrder) {
        const auto it = std::lower_bound(m_rows.begin(), end, id,
                                         [](const ResultRow &row, quint64 value) { return row.id < value; });
        return it != end && it->id == id ? int(it - m_rows.begin()) : -1;
    }
    const auto it = std::find_if(m_rows.begin(), end, [id](const ResultRow &row) { return row.id == id; });
    return it != end ? int(it - m_rows.begin()) : -1;
}

int ResultModel::rowOfPath(const QByteArray &path) const
{
    const auto end = m_rows.begin() + m_shown;
    const auto it = std::find_if(m_rows.begin(), end, [&](const ResultRow &row) { return row.path == path; });
    return it != end ? int(it - m_rows.begin()) : -1;
}

void ResultModel::setPath(int row, QByteArray path)
{
    m_rows[std::size_t(row)].path = std::move(path);
    const QModelIndex name = index(row, int(ResultColumn::Name));
    emit dataChanged(name, name, {Qt::DisplayRole, Qt::EditRole});
}

void ResultModel::reorder(const std::vector<int> &order)
{
    Q_ASSERT(order.size() == std::size_t(m_shown));
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<ResultRow> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newRowOf(order.size());
    for (std::size_t newRow = 0; newRow < order.size(); ++newRow) {
        newRowOf[std::size_t(order[newRow])] = int(newRow);
        sorted.push_back(std::move(m_rows[std::size_t(order[newRow])]));
    }
    std::move(m_rows.begin() + m_shown, m_rows.end(), std::back_inserter(sorted));
    m_rows = std::move(sorted);
    m_inFoundOrder = false;

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(this->index(newRowOf[std::size_t(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResultModel::refreshDates()
{
    m_dayTexts.clear();
    if (m_shown > 0)
        emit dataChanged(index(0, int(ResultColumn::Creation)),
                         index(m_shown - 1, int(ResultColumn::LastWrite)), {Qt::DisplayRole});
}

QString ResultModel::dayText(platform::DateTime value) const
{
    // Beyond the calendar (years 1 to 9999) there is no text, and the day would not fit.
    if (!std::isfinite(value) || std::fabs(value) > 1e7)
        return {};
    const qint64 day = qint64(std::trunc(value));
    if (const auto it = m_dayTexts.constFind(day); it != m_dayTexts.cend())
        return *it;
    if (m_dayTexts.size() >= MaxCachedDays)
        m_dayTexts.clear();
    return *m_dayTexts.insert(day, m_formatter(platform::DateTime(day)));
}

} // namespace brindle
