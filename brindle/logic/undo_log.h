#pragma once

#include "brindle/logic/result_row.h"
#include "platform/fs/trash.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace brindle {

// What the last file operation was, as Undo sees it.
enum class UndoKind { Nothing, Rename, Move, Trash, Delete };

// One file an operation changed: where it was, where it is now, and the row it had when the
// operation took the row away (a move or trash), so that Undo can list it again.
struct UndoFile {
    QByteArray original;
    QByteArray current; // the new path of a rename or move, the place in the trash of a trashed file
    std::optional<ResultRow> row;
    std::optional<platform::TrashEntry> trashed; // where a file moved to the trash went
};

// The last rename, move or move to the trash, every file it changed, for Undo. An operation
// records its files between begin() and end(); one that changed nothing leaves the step before it
// as it was. An operation that cannot be undone (a delete) ends the chance to undo what came
// before it.
class UndoLog {
public:
    struct Step {
        UndoKind kind = UndoKind::Nothing;
        quint64 listSerial = 0; // the result list the rows belonged to (a search's serial)
        QList<UndoFile> files;  // in the order the operation changed them
    };

    void begin(UndoKind kind, quint64 listSerial);
    void add(UndoFile file);
    void end();
    // After an operation of `kind` that cannot be undone: nothing to undo, and the menu says why.
    void cannotUndo(UndoKind kind);

    bool canUndo() const { return !m_last.files.isEmpty(); }
    UndoKind lastKind() const { return m_last.kind; }
    // The Undo entry's caption: "&Undo Rename", "&Undo Move", "&Undo Move to Trash"; "Can't &Undo
    // Delete" after one; "&Undo" with nothing done yet.
    QString caption() const;
    // Hands the last step over and forgets it: an undo is not undone again.
    Step take();

private:
    Step m_last;
    std::optional<Step> m_pending;
};

} // namespace brindle
