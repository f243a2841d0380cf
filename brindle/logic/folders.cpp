/*
 * Lists the subfolders a tree shows and tells which of them have shown subfolders of their own.
 * One filtered directory loop serves both: the listing lets it run to the end, the probe stops it
 * at the first match.
 */
#include "brindle/logic/folders.h"

#include "platform/fs/dir_listing.h"

#include <cstring>

namespace brindle {

namespace {

constexpr quint32 skippedAttributes =
    platform::HiddenAttribute | platform::SystemAttribute | platform::VolumeLabelAttribute;

// Walks the shown folders of `path`; `visit` returns false to stop.
template <typename Visit>
void forEachSubfolder(const QByteArray &path, Visit visit)
{
    platform::DirReader reader(path);
    while (reader.next()) {
        const quint32 attributes = reader.quickAttributes();
        // The attribute mask drops an entry if any one of its bits is set.
        if ((attributes & skippedAttributes) || !IsDir(reader.name(), attributes))
            continue;
        if (!visit(reader.nameBytes()))
            return;
    }
}

} // namespace

bool IsDir(const char *name, quint32 attributes)
{
    return (attributes & platform::DirectoryAttribute) && std::strcmp(name, ".") != 0
        && std::strcmp(name, "..") != 0;
}

QList<QByteArray> listSubfolders(const QByteArray &path)
{
    QList<QByteArray> names;
    forEachSubfolder(path, [&](const QByteArray &name) {
        names.append(name);
        return true;
    });
    return names;
}

bool HasSubs(const QByteArray &path)
{
    bool found = false;
    forEachSubfolder(path, [&](const QByteArray &) {
        found = true;
        return false;
    });
    return found;
}

QList<Subfolder> readSubfolders(const QByteArray &path, const QList<QByteArray> &mountPoints)
{
    QList<Subfolder> subfolders;
    // The names are all gathered before the first probe, so the parent's reader is already closed
    // by then.
    for (const QByteArray &name : listSubfolders(path)) {
        const QByteArray sub = path + name;
        // The mount point test comes first, so that a match skips the probe. With `path` "/mnt/"
        // and name "usb", the list must hold "/mnt/usb", without a final '/'.
        subfolders.append({name, mountPoints.contains(sub) || HasSubs(sub)});
    }
    return subfolders;
}

} // namespace brindle
