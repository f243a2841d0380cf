/*
 * Keeps one undoable step. A new one is built in m_pending while m_last stays in force, and end()
 * replaces m_last only when files were added. Files added outside begin() and end() are ignored.
 */
#include "brindle/logic/undo_log.h"

#include <utility>

namespace brindle {

void UndoLog::begin(UndoKind kind, quint64 listSerial)
{
    m_pending = Step{kind, listSerial, {}};
}

void UndoLog::add(UndoFile file)
{
    if (m_pending)
        m_pending->files.append(std::move(file));
}

void UndoLog::end()
{
    if (m_pending && !m_pending->files.isEmpty())
        m_last = std::move(*m_pending);
    m_pending.reset();
}

void UndoLog::cannotUndo(UndoKind kind)
{
    m_pending.reset();
    // A kind without files makes canUndo() false, so caption() reads "Can't &Undo Delete" after a
    // delete.
    m_last = Step{kind, 0, {}};
}

QString UndoLog::caption() const
{
    QString what;
    switch (m_last.kind) {
    case UndoKind::Nothing:
        return QStringLiteral("&Undo");
    case UndoKind::Rename:
        what = QStringLiteral("Rename");
        break;
    case UndoKind::Move:
        what = QStringLiteral("Move");
        break;
    case UndoKind::Trash:
        what = QStringLiteral("Move to Trash");
        break;
    case UndoKind::Delete:
        what = QStringLiteral("Delete");
        break;
    }
    return (canUndo() ? QStringLiteral("&Undo ") : QStringLiteral("Can't &Undo ")) + what;
}

UndoLog::Step UndoLog::take()
{
    return std::exchange(m_last, Step{});
}

} // namespace brindle
