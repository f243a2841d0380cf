#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace brindle {

// The folders of the result list's rows, each kept once as its parent and its last segment (the
// bytes after the parent's path, ending in '/'), so that a million rows in a deep tree store their
// folders in a few bytes each rather than a whole path per folder. Folder 0 is the empty path,
// the folder of a bare name and the parent of every first segment ("/", or "docs/" of a relative
// path). A folder's parent always has the smaller index.
class FolderTable {
public:
    FolderTable();
    FolderTable(const FolderTable &) = delete;
    FolderTable &operator=(const FolderTable &) = delete;

    // The index of the folder `path` (empty, or ending in '/'), added with its ancestors when
    // new. A folder added here first keeps `rootLength` (FileIdentity::rootLength, at most its
    // path's length); one added only as an ancestor takes the root of the first call that names
    // it itself.
    quint32 add(QByteArrayView path, quint32 rootLength);
    // The index of the folder `path`, or none when it was never added.
    std::optional<quint32> find(QByteArrayView path) const;

    QByteArray path(quint32 folder) const;
    // Every folder's path, by index.
    std::vector<QByteArray> paths() const;
    quint32 rootLength(quint32 folder) const { return m_folders[folder].root; }
    qsizetype size() const { return qsizetype(m_folders.size()); }
    // Leaves folder 0 alone.
    void clear();

private:
    struct Folder {
        quint32 parent;
        quint32 segment; // where its last segment starts in m_segments
        quint32 root;    // rootLength, or NoRoot while only an ancestor
    };
    static constexpr quint32 NoRoot = ~quint32(0);

    // A folder as its parent and its last segment.
    struct Child {
        quint32 parent;
        QByteArrayView segment;
        bool operator==(const Child &) const = default;
    };
    Child childOf(quint32 folder) const;
    static std::size_t hashOf(const Child &child);
    // The slot of m_index that holds `child`, or the empty one where it would go.
    std::size_t slotOf(const Child &child) const;
    // Puts the folder added last in m_index.
    void index(quint32 folder);

    std::vector<Folder> m_folders;
    QByteArray m_segments; // the last segments of all folders but 0, one after the other
    // Every folder but 0, by the hash of its parent and segment: open addressing over a power of
    // two of slots, at most half of them taken, 0 for an empty one. Four bytes a slot, where a
    // node-based set would allocate some forty a folder.
    std::vector<quint32> m_index;
};

} // namespace brindle
