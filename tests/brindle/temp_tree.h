#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <optional>
#include <ostream>

// Test failures show byte strings as text.
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}

// A temporary folder for one test, with one-line helpers to build a tree in it. Paths given to
// the helpers are relative to the root; names are bytes, so any name the file system allows
// (newlines, bytes that are not UTF-8) can be made.
class TempTree {
public:
    TempTree();
    // Removes the tree by its bytes (QTemporaryDir alone cannot remove names that are not UTF-8).
    ~TempTree();

    // The root's path with a trailing '/'.
    QByteArray root() const { return m_root; }
    QByteArray path(const QByteArray &relative) const { return m_root + relative; }

    void mkdir(const QByteArray &relative) const;
    // Creates the folder `relative` with its parents; those that exist already are kept.
    void mkpath(const QByteArray &relative) const;
    // Creates (or replaces) a file; with `mtimeSecs`, its last access and last write are set to
    // that many seconds after the Unix epoch.
    void createFile(const QByteArray &relative, const QByteArray &data = {},
                    std::optional<qint64> mtimeSecs = std::nullopt) const;
    void symlink(const QByteArray &target, const QByteArray &relative) const;
    void fifo(const QByteArray &relative) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_root;
};
