#pragma once

#include "platform/fs/file_identity.h"

#include <QByteArray>
#include <QString>

namespace brindle {

// The file an in-place edit of a caption renames, taken when the edit begins and carried with it
// to the rename, which runs later: by then another edit may have begun on another row.
struct CaptionEdit {
    quint64 rowId = 0;  // the row's id, to find it again
    int rowHint = -1;   // where the row was
    QByteArray oldPath; // the row's path when the edit began
    platform::FileIdentity identity; // what the row's file was then
};

// The path bytes that a confirmed in-place edit of a row's caption names. `oldPath` is the row's
// path, `shown` the text the editor opened with (the path as displayed), `edited` the text the
// user confirmed. Text is written in UTF-8, but a displayed path spells bytes that are not valid
// UTF-8 and some characters as escapes (platform::displayPath), so parts the user left
// alone keep their exact bytes: the leading folders as long as they are unchanged, and the file
// name when it is unchanged. An edited part is taken as typed, an escape in it as its own text.
// A relative text ("b.txt", "sub/b.txt", "../b.txt") names a path in the file's own folder. An
// unchanged text gives `oldPath`; an empty one stays empty (it names no file).
QByteArray renameTarget(const QByteArray &oldPath, const QString &shown, const QString &edited);

} // namespace brindle
