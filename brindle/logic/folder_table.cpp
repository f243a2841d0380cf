/*
 * Turns folder paths into small indexes and back, keeping each folder as a parent index and a
 * slice of one shared byte buffer. Adding and finding cut a path after each '/' and go down from
 * folder 0, one hash lookup a segment; path() climbs the parents instead. The hash table holds
 * only indexes, so a folder's record and bytes must be stored before it is indexed.
 */
#include "brindle/logic/folder_table.h"

#include <QHashFunctions>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace brindle {

FolderTable::FolderTable() : m_folders{{0, 0, 0}}, m_index(16, 0) {}

std::size_t FolderTable::hashOf(const Child &child)
{
    return qHashMulti(0, child.parent, child.segment);
}

FolderTable::Child FolderTable::childOf(quint32 folder) const
{
    // No length is stored: the slice runs through its first '/'. The view points into m_segments
    // and lasts only until that buffer changes.
    const char *start = m_segments.constData() + m_folders[folder].segment;
    const auto *slash = static_cast<const char *>(std::memchr(start, '/', std::size_t(m_segments.constEnd() - start)));
    return {m_folders[folder].parent, QByteArrayView(start, slash + 1)};
}

namespace {

// The end of the segment of `path` that starts at `start`: just past the next '/', or 0 where
// none follows (the path names no folder).
qsizetype segmentEnd(QByteArrayView path, qsizetype start)
{
    // No match gives -1, hence 0, which no real end can be.
    return path.indexOf('/', start) + 1;
}

} // namespace

std::size_t FolderTable::slotOf(const Child &child) const
{
    const std::size_t mask = m_index.size() - 1;
    std::size_t slot = hashOf(child) & mask;
    // Ends because index() leaves at least half the slots empty.
    while (m_index[slot] != 0 && !(childOf(m_index[slot]) == child))
        slot = (slot + 1) & mask;
    return slot;
}

void FolderTable::index(quint32 folder)
{
    // The new folder is already counted: the ninth gives 2 * 9 > 16, so the table grows to 32
    // slots. The mask changes with the size, so old entries are placed afresh.
    if (2 * (m_folders.size() - 1) > m_index.size()) {
        std::vector<quint32> kept(2 * m_index.size(), 0);
        std::swap(kept, m_index);
        for (const quint32 old : kept)
            if (old != 0)
                m_index[slotOf(childOf(old))] = old;
    }
    m_index[slotOf(childOf(folder))] = folder;
}

quint32 FolderTable::add(QByteArrayView path, quint32 rootLength)
{
    quint32 folder = 0;
    for (qsizetype start = 0, end; start < path.size(); start = end) {
        if ((end = segmentEnd(path, start)) == 0)
            throw std::invalid_argument("a folder's path ends in '/'");
        const QByteArrayView segment = path.sliced(start, end - start);
        if (const quint32 known = m_index[slotOf({folder, segment})]) {
            folder = known;
            continue;
        }
        if (quint64(m_segments.size()) + quint64(segment.size()) > std::numeric_limits<quint32>::max())
            throw std::length_error("too many folders");
        // In an empty table, "docs/a/" makes "docs/" folder 1 at offset 0, then "a/" folder 2 at
        // offset 5 under parent 1.
        m_folders.push_back({folder, quint32(m_segments.size()), NoRoot});
        m_segments.append(segment);
        folder = quint32(m_folders.size() - 1);
        index(folder);
    }
    // Folder 0 starts with root 0, so an empty path never changes it.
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
        // Folder 0 is never in the table, so 0 means an empty slot.
        folder = m_index[slotOf({folder, path.sliced(start, end - start)})];
        if (folder == 0)
            return std::nullopt;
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
    // Collected from the last segment up, so joined in reverse.
    for (auto it = segments.crbegin(); it != segments.crend(); ++it)
        path.append(*it);
    return path;
}

std::vector<QByteArray> FolderTable::paths() const
{
    std::vector<QByteArray> paths;
    paths.reserve(m_folders.size());
    paths.emplace_back();
    // Parents have smaller indexes, so their paths are already built.
    for (quint32 folder = 1; folder < m_folders.size(); ++folder)
        paths.push_back(QByteArray(paths[m_folders[folder].parent]).append(childOf(folder).segment));
    return paths;
}

void FolderTable::clear()
{
    // Gives the memory back, not only the contents.
    m_index = std::vector<quint32>(16, 0);
    m_folders = {{0, 0, 0}};
    m_segments = {};
}

} // namespace brindle
