#pragma once

// The user's trash, as the freedesktop trash specification lays it out, so that the desktop's
// trash viewers list a trashed file and put it back: a file goes into `files/` of a trash folder
// beside an information file in `info/` that names its original path.

#include "platform/fs/file_operations.h"

#include <QByteArray>

namespace platform {

class FoundFile;

// Where a trashed file went.
struct TrashEntry {
    QByteArray trashFolder;  // the trash folder, absolute: the home trash or one on the file's file system
    QByteArray name;         // the entry's name in that folder
    QByteArray originalPath; // where the file was, absolute

    QByteArray filePath() const { return trashFolder + "/files/" + name; }
    QByteArray infoPath() const { return trashFolder + "/info/" + name + ".trashinfo"; }
};

// Moves `path` (absolute) to the trash: the home trash ($XDG_DATA_HOME/Trash, made with its
// folders when missing) when the file is on the home trash's file system, else the trash at the
// top of the file's own file system, $topdir/.Trash/$uid under a sticky $topdir/.Trash that is
// no link, or else $topdir/.Trash-$uid, made 0700 and refused (EPERM) when it is a link, not the
// user's or not 0700, so a file never goes where another user can take it. The information file
// is made first, exclusively, and names the path by its bytes, percent-encoded. A symbolic link
// goes itself, never what it points to; a folder fails (EISDIR). On success `*entry`, when
// given, tells where the file went, for restoreFromTrash.
FileResult moveToTrash(const QByteArray &path, TrashEntry *entry = nullptr);
// The same for a file a search found (found_file.h), taken from its folder as found and only
// while its entry is the file found; otherwise it fails with FoundFile::status().
FileResult moveToTrash(const FoundFile &file, TrashEntry *entry = nullptr);

// Puts a trashed file back at its original path, never replacing an entry that took its place
// meanwhile (EEXIST), and removes its information file.
FileResult restoreFromTrash(const TrashEntry &entry);

} // namespace platform
