#pragma once

// The files a walk over items (the confirmed rows, the copy list) hands to the file system in one
// run: see LongOperation::awaitRun.

#include "platform/fs/file_identity.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

namespace brindle {

// Long enough that a hand-over costs nothing beside its files, short enough that choosing files
// a run does not reach before events are due wastes little.
inline constexpr qsizetype RunLength = 256;

struct FileRun {
    QList<qsizetype> taken;        // the items of the run, in order
    std::vector<QByteArray> paths; // their files
    qsizetype end = 0;             // the item the next run begins with
};

// The next run of a walk over items 0 to count - 1, from item `from` on: at most RunLength
// items that still have a file; pathOf gives none for an item that is gone.
FileRun nextFileRun(qsizetype from, qsizetype count, const std::function<std::optional<QByteArray>(qsizetype)> &pathOf);

// What the files of a run were when found, by path, for its calls off the interface thread;
// `identityOf` gives an item's. Two items of one path share the identity of the first.
using RunIdentities = QHash<QByteArray, platform::FileIdentity>;
RunIdentities identitiesOf(const FileRun &run, const std::function<platform::FileIdentity(qsizetype)> &identityOf);

} // namespace brindle
