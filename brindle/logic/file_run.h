#pragma once

// The files a walk over items (the confirmed rows, the copy list) has chosen ahead, and those it
// hands to the file system in one run: see OperationLoop::awaitRun.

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
// take about RunInterval); a walk chooses up to twice as many ahead.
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

// Files handed to the file system in one run.
struct FileRun {
    std::vector<JobItem> files;
    // For each file, how many files from it on lie in its folder one after another, so the
    // walk can read a folder once for all of them.
    std::vector<qsizetype> sameFolderAhead;

    std::vector<QByteArray> paths() const;
};

// The files a walk over items 0 to count - 1 has chosen and not yet handed over: of items begin
// to end - 1, the ones that had a file when chosen, in order. Begin is where the walk stands.
struct ChosenFiles {
    qsizetype begin = 0;
    qsizetype end = 0;
    QList<qsizetype> taken;     // the items chosen
    std::vector<JobItem> files; // their files

    // Chooses up to `length` more files, from item `end` on; fileOf gives none for an item that
    // is gone.
    void chooseMore(qsizetype count, qsizetype length, const std::function<std::optional<JobItem>(qsizetype)> &fileOf);
    // Starts again at item `begin`, with nothing chosen.
    void restart();
    // Whether choosing again would choose the same, where `chosen` tells whether an item has a
    // file now, and no file changed its path meanwhile.
    bool stillChosen(const std::function<bool(qsizetype)> &chosen) const;
    // The first `length` files (fewer when fewer are chosen), as a run.
    FileRun first(qsizetype length) const;
    // Forgets the first `done` files, acted upon: the walk goes on at the next one chosen.
    void drop(qsizetype done);
};

} // namespace brindle
