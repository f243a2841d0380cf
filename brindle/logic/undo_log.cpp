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

void UndoLog::deleted()
{
    m_pending.reset();
    m_last = Step{UndoKind::Delete, 0, {}};
}

QString UndoLog::caption() const
{
    switch (m_last.kind) {
    case UndoKind::Rename:
        return QStringLiteral("&Undo Rename");
    case UndoKind::Move:
        return QStringLiteral("&Undo Move");
    case UndoKind::Trash:
        return QStringLiteral("&Undo Move to Trash");
    case UndoKind::Delete:
        return QStringLiteral("Can't &Undo Delete");
    case UndoKind::Nothing:
        break;
    }
    return QStringLiteral("&Undo");
}

UndoLog::Step UndoLog::take()
{
    return std::exchange(m_last, Step{});
}

} // namespace brindle
