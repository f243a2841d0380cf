// Copy and move: the copy list, Paste, the drop menu, and the walks that copy or move found files
// into a folder of the tree.
#include "brindle/main_form.h"

#include "brindle/logic/file_commands.h"
#include "brindle/logic/result_model.h"
#include "brindle/long_operation.h"
#include "platform/file_operations.h"
#include "platform/paths.h"
#include "platform/widgets/control_drag.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/message_box.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeView>
#include <QTreeWidget>

#include <atomic>
#include <memory>
#include <optional>

using platform::MessageButton;

namespace {

// The verb chooses the operation: exactly "move" moves, any other verb copies.
bool isMove(const QString &verb)
{
    return verb == QLatin1String("move");
}

// Asks whether to copy or move `subject` into `folder`; true for Yes.
bool confirmTransfer(const QString &verb, const QString &subject, const QByteArray &folder)
{
    const QString text = QStringLiteral("Do you wish to ") + verb + u' ' + subject + QStringLiteral(" to ")
                         + platform::displayPath(folder) + QStringLiteral(" ?");
    return platform::messageBox(platform::MessageKind::Confirmation, text,
                                MessageButton::Yes | MessageButton::No)
           == MessageButton::Yes;
}

// Reports a file that could not be copied or moved; true when the user chose Abort.
bool reportFailure(const QString &verb, const QByteArray &source)
{
    return platform::messageBox(platform::MessageKind::Information,
                                QStringLiteral("Couldn't ") + verb + u' ' + platform::displayPath(source),
                                MessageButton::Ok | MessageButton::Abort)
           == MessageButton::Abort;
}

// Finds the first row from the top whose path is a given one, for the walk over the copy list,
// which removes the row of each file it moves. A search from the top for each file would make a
// long walk cost the square of its length, so one pass at the start notes the first row of each
// path the walk may ask for. While rows only go away, a noted row stays the first of its path;
// the walk's own removal of it sends the next question for that path to a search from the top,
// as does any other change to the rows (a rename, a sort, a new search) for every path.
class FirstRowOfPath {
public:
    FirstRowOfPath(const brindle::ResultModel &model, const QList<QByteArray> &paths) : m_model(model)
    {
        for (const QByteArray &path : paths)
            m_first.insert(path, {0, -1});
        for (int row = 0, count = model.rowCount(); row < count; ++row) {
            const auto it = m_first.find(model.pathAt(row));
            if (it != m_first.end() && it->row < 0)
                *it = {model.idAt(row), row};
        }
        const auto stale = [this] { m_stale = true; };
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_connections,
                         [this](const QModelIndex &topLeft) {
                             if (topLeft.column() == int(brindle::ResultColumn::Name))
                                 m_stale = true;
                         });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_connections, stale);
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_connections, stale);
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_connections, stale);
    }

    // The row, or -1 when no row has `path`.
    int find(const QByteArray &path)
    {
        if (m_stale)
            return m_model.rowOfPath(path);
        const auto it = m_first.find(path);
        if (it == m_first.end() || it->row < 0)
            return -1;
        const int row = m_model.rowOfId(it->id, it->row);
        if (row >= 0)
            return row;
        // The noted row went; another row of the same path may follow it.
        const int next = m_model.rowOfPath(path);
        *it = next >= 0 ? Noted{m_model.idAt(next), next} : Noted{0, -1};
        return next;
    }

private:
    struct Noted {
        quint64 id;
        int row; // -1: no row has the path
    };
    const brindle::ResultModel &m_model;
    QHash<QByteArray, Noted> m_first;
    bool m_stale = false;
    QObject m_connections; // the context of the connections above, which end with it
};

} // namespace

void TMainForm::connectCopyMove()
{
    using platform::connectGuarded;
    connectGuarded(CopyButton, &QPushButton::clicked, this, &TMainForm::Copy1Click);
    connectGuarded(Copy1, &QAction::triggered, this, &TMainForm::Copy1Click);
    connectGuarded(Copy2, &QAction::triggered, this, &TMainForm::Copy1Click);
    connectGuarded(PasteButton, &QPushButton::clicked, this, &TMainForm::Paste1Click);
    connectGuarded(Paste1, &QAction::triggered, this, &TMainForm::Paste1Click);
    connectGuarded(Paste2, &QAction::triggered, this, &TMainForm::Paste1Click);
    connectGuarded(CopyToHere1, &QAction::triggered, this, &TMainForm::CopyToHere1Click);
    connectGuarded(MoveToHere1, &QAction::triggered, this, &TMainForm::MoveToHere1Click);
    platform::addDropTarget(CopyButton, this,
                            {.over = [this](QWidget *source, QPoint pos) { return ButtonDragOver(CopyButton, source, pos); },
                             .drop = [this](QWidget *source, QPoint pos) { CopyButtonDragDrop(CopyButton, source, pos); }});
}

void TMainForm::Copy1Click()
{
    CopyList.clear();
    for (const int row : selectedResultRows())
        CopyList.append(ListView1Items->pathAt(row));
    UpdateButtons();
}

void TMainForm::CopyButtonDragDrop(QWidget *, QWidget *, QPoint)
{
    Copy1Click();
}

void TMainForm::Paste1Click()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    MakePath(node);
    PasteMode = true;
    // The point of the last click on a drive's caption, while that click is newer than the last
    // search or Paste; otherwise (Paste from the keyboard) below the selected node's caption,
    // where the user looks.
    QPoint point = PopupPoint;
    if (!m_popupPointFresh) {
        const QRect viewport = TreeView1->viewport()->rect();
        const QRect caption = TreeView1->visualItemRect(node);
        point = QPoint(std::clamp(caption.left() + caption.height(), 0, viewport.right()),
                       std::clamp(caption.bottom(), 0, viewport.bottom()));
    }
    m_popupPointFresh = false;
    PopupMenu2->popup(TreeView1->viewport()->mapToGlobal(point));
}

void TMainForm::CopyToHere1Click()
{
    if (PasteMode)
        CopyPaste(QStringLiteral("copy"));
    else
        CopyMove(QStringLiteral("copy"));
}

void TMainForm::MoveToHere1Click()
{
    if (PasteMode)
        CopyPaste(QStringLiteral("move"));
    else
        CopyMove(QStringLiteral("move"));
}

void TMainForm::CopyMove(const QString &Verb)
{
    // A walk inside another would share its cancel state and its rows; this one waits its turn.
    if (brindle::LongOperation::isRunning())
        return;
    QList<int> rows = selectedResultRows();
    const QString subject =
        brindle::subjectText(rows.size(), rows.isEmpty() ? QByteArray() : ListView1Items->pathAt(rows.first()));
    if (confirmTransfer(Verb, subject, CurrentPath)) {
        // The walk covers the rows selected at the answer, found again by id before each file and
        // taken while still selected, so nested events that remove, sort or select rows never
        // make it touch a file the user did not confirm.
        rows = selectedResultRows();
        QList<std::pair<quint64, int>> confirmed; // id, and the row where it was
        for (const int row : rows)
            confirmed.append({ListView1Items->idAt(row), row});
        runTransfer(Verb, subject, confirmed.size(),
                    [&](qsizetype i) -> std::optional<QByteArray> {
                        const int row = ListView1Items->rowOfId(confirmed[i].first, confirmed[i].second);
                        if (row < 0 || !isResultRowSelected(row))
                            return std::nullopt;
                        return ListView1Items->pathAt(row);
                    },
                    [&](qsizetype i, const QByteArray &) {
                        ListView1Items->removeRows(ListView1Items->rowOfId(confirmed[i].first, confirmed[i].second), 1);
                    });
    }
    UpdateButtons();
}

void TMainForm::CopyPaste(const QString &Verb)
{
    if (brindle::LongOperation::isRunning())
        return;
    const QString subject = brindle::subjectText(CopyList.size(), CopyList.value(0));
    if (confirmTransfer(Verb, subject, CurrentPath)) {
        // The paths at the answer: a Copy in the nested events refills the list, not this walk.
        const QList<QByteArray> paths = CopyList;
        FirstRowOfPath rowOf(*ListView1Items, paths);
        runTransfer(Verb, subject, paths.size(),
                    [&](qsizetype i) -> std::optional<QByteArray> { return paths[i]; },
                    [&](qsizetype, const QByteArray &source) {
                        // A file whose row was renamed or removed meanwhile has none.
                        const int row = rowOf.find(source);
                        if (row >= 0)
                            ListView1Items->removeRows(row, 1);
                    });
    }
    UpdateButtons();
}

void TMainForm::runTransfer(const QString &verb, const QString &subject, qsizetype count,
                            const std::function<std::optional<QByteArray>(qsizetype)> &sourceOf,
                            const std::function<void(qsizetype, const QByteArray &)> &moved)
{
    auto operation = brindle::LongOperation::begin(this, OperationState, verb + u' ' + subject);
    if (!operation)
        return;
    const bool move = isMove(verb);
    // However the walk ends, also by an error: the dialog goes, then a move empties the copy list.
    const auto cleanUp = qScopeGuard([&] {
        operation.reset();
        if (move)
            CopyList.clear();
    });
    // The first file waits for pending events, so that a Cancel pressed at once copies nothing.
    operation->pumpNow();
    for (qsizetype i = count - 1; i >= 0; --i) {
        if (operation->shouldStop())
            break;
        const std::optional<QByteArray> source = sourceOf(i);
        if (!source)
            continue;
        const QByteArray target = brindle::transferTarget(CurrentPath, *source);
        // A big file goes in slices, between which Cancel counts. A copy runs here with the
        // pump between its slices; a move (a rename that may wait on the file system, or a copy
        // across file systems) runs off this thread, and its slices stop once the wait for it
        // was given up, so an abandoned move leaves its source as it was.
        std::optional<platform::FileResult> done;
        if (move) {
            const auto givenUp = std::make_shared<std::atomic<bool>>(false);
            done = operation->await(*source, [source = *source, target, givenUp] {
                return platform::moveFile(source, target, [givenUp] { return !givenUp->load(); });
            });
            givenUp->store(!done);
        } else {
            done = platform::copyFile(*source, target, [&] { return !operation->shouldStop(); });
        }
        if (!done)
            break; // cancelled, or closing, before the file system answered
        if (*done) {
            if (move)
                moved(i, *source);
        } else if (operation->stopRequested() || reportFailure(verb, *source)) {
            break; // a file cut short by Cancel or the window's close is no failure to report
        }
    }
}
