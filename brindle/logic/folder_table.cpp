#include "brindle/logic/folder_table.h"

#include <QHashFunctions>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace brindle {

FolderTable::FolderTable()
    : m_folders{{0, 0, 0}}, m_index(0, ChildHash{this}, ChildEqual{this})
{
}

std::size_t FolderTable::ChildHash::operator()(const Child &child) const
{
    return qHashMulti(0, child.parent, child.segment);
}

FolderTable::Child FolderTable::childOf(quint32 folder) const
{
    const char *start = m_segments.constData() + m_folders[folder].segment;
    const auto *slash = static_cast<const char *>(std::memchr(start, '/', std::size_t(m_segments.constEnd() - start)));
    return {m_folders[folder].parent, QByteArrayView(start, slash + 1)};
}

namespace {

// The end of the segment of `path` that starts at `start`: just past the next '/', or 0 where
// none follows (the path names no folder).
qsizetype segmentEnd(QByteArrayView path, qsizetype start)
{
    return path.indexOf('/', start) + 1;
}

} // namespace

quint32 FolderTable::add(QByteArrayView path, quint32 rootLength)
{
    quint32 folder = 0;
    for (qsizetype start = 0, end; start < path.size(); start = end) {
        if ((end = segmentEnd(path, start)) == 0)
            throw std::invalid_argument("a folder's path ends in '/'");
        const QByteArrayView segment = path.sliced(start, end - start);
        if (const auto it = m_index.find(Child{folder, segment}); it != m_index.end()) {
            folder = *it;
            continue;
        }
        if (quint64(m_segments.size()) + quint64(segment.size()) > std::numeric_limits<quint32>::max())
            throw std::length_error("too many folders");
        m_folders.push_back({folder, quint32(m_segments.size()), NoRoot});
        m_segments.append(segment);
        folder = quint32(m_folders.size() - 1);
        m_index.insert(folder);
    }
    if (quint32 &root = m_folders[folder].root; root == NoRoot)
        root = std::min(rootLength, quint32(path.size()));
    return folder;
}

std::optional<quint32> FolderTable::find(QByteArrayView path) const
{
    quint32 folder = 0;
    for (qsizetype start = 0, end; start < path.size(); start = end) {
        if ((end = segmentEnd(path, start)) == 0)
            return std::nullopt;
        const auto it = m_index.find(Child{folder, path.sliced(start, end - start)});
        if (it == m_index.end())
            return std::nullopt;
        folder = *it;
    }
    return folder;
}

QByteArray FolderTable::path(quint32 folder) const
{
    QVarLengthArray<QByteArrayView, 32> segments;
    qsizetype length = 0;
    for (; folder != 0; folder = m_folders[folder].parent) {
        segments.append(childOf(folder).segment);
        length += segments.back().size();
    }
    QByteArray path;
    path.reserve(length);
    for (auto it = segments.crbegin(); it != segments.crend(); ++it)
        path.append(*it);
    return path;
}

std::vector<QByteArray> FolderTable::paths() const
{
    std::vector<QByteArray> paths;
    paths.reserve(m_folders.size());
    paths.emplace_back();
    for (quint32 folder = 1; folder < m_folders.size(); ++folder)
        paths.push_back(QByteArray(paths[m_folders[folder].parent]).append(childOf(folder).segment));
    return paths;
}

void FolderTable::clear()
{
    // Gives the memory back, not only the contents.
    m_index = decltype(m_index)(0, ChildHash{this}, ChildEqual{this});
    m_folders = {{0, 0, 0}};
    m_segments = {};
}

} // namespace brindle
