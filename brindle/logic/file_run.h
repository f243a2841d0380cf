#pragma once

// The files a walk over items (the confirmed rows, the copy list) hands to the file system in one
// run: see OperationLoop::awaitRun.

#include "platform/fs/file_identity.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace brindle {

// How often a walk over files runs events. Each time, the worker waits idle while the results
// come back, the events run and the next run is chosen and handed over: at the pump's shortest
// interval that cost a walk over small files a tenth of its time. A frame's time still shows
// the list as it shrinks and answers a click on Cancel at once.
inline constexpr std::chrono::milliseconds RunInterval{16};

// Long enough that a hand-over costs nothing beside its files (a thousand deletes of small files
// take about RunInterval), short enough that choosing files a run does not reach before events
// are due wastes little.
inline constexpr qsizetype RunLength = 1024;

// One file of a walk: its path, what it was when found (unknown for a path put in the copy list
// otherwise than by Copy), and the row it was found in (id 0: none known, its row is the first
// of its path).
struct JobItem {
    QByteArray path;
    platform::FileIdentity identity;
    quint64 rowId = 0;
    int rowHint = -1;
};

struct FileRun {
    QList<qsizetype> taken;       // the items of the run, in order
    std::vector<JobItem> files;   // their files
    // For each file, how many files from it on lie in its folder one after another, so the
    // walk can read a folder once for all of them.
    std::vector<qsizetype> sameFolderAhead;
    qsizetype end = 0;            // the item the next run begins with

    std::vector<QByteArray> paths() const;
};

// The next run of a walk over items 0 to count - 1, from item `from` on: at most RunLength
// items that still have a file; fileOf gives none for an item that is gone.
FileRun nextFileRun(qsizetype from, qsizetype count, const std::function<std::optional<JobItem>(qsizetype)> &fileOf);

} // namespace brindle
