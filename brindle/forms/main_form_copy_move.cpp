// Copy and move: the copy list, Paste, the drop menu, and the walks that copy or move found files
// into a folder of the tree.
#include "brindle/forms/main_form.h"

#include "brindle/logic/file_commands.h"
#include "brindle/logic/file_run.h"
#include "brindle/logic/first_row_of_path.h"
#include "brindle/logic/result_model.h"
#include "brindle/logic/row_remover.h"
#include "brindle/operations/long_operation.h"
#include "platform/blocking_call.h"
#include "platform/fs/file_operations.h"
#include "platform/fs/found_file.h"
#include "platform/fs/paths.h"
#include "platform/widgets/control_drag.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/message_box.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeView>
#include <QTreeWidget>

#include <optional>

using brindle::Transfer;
using platform::MessageButton;

namespace {

// The verb of the questions and captions: "copy" or "move".
QString verbOf(Transfer transfer)
{
    return transfer == Transfer::Move ? QStringLiteral("move") : QStringLiteral("copy");
}

// Asks whether to copy or move `subject` into `folder`; true for Yes.
bool confirmTransfer(platform::MessageBoxes &boxes, Transfer transfer, const QString &subject,
                     const QByteArray &folder)
{
    const QString text = QStringLiteral("Do you wish to ") + verbOf(transfer) + u' ' + subject + QStringLiteral(" to ")
                         + platform::displayPath(folder) + QStringLiteral(" ?");
    return boxes.messageBox(platform::MessageKind::Confirmation, text, MessageButton::Yes | MessageButton::No)
           == MessageButton::Yes;
}

// Reports a file that could not be copied or moved, and why; true when the user chose Abort.
bool reportFailure(platform::MessageBoxes &boxes, Transfer transfer, const QByteArray &source,
                   const QString &reason)
{
    return boxes.messageBox(platform::MessageKind::Information,
                            QStringLiteral("Couldn't ") + verbOf(transfer) + u' ' + platform::displayPath(source),
                            MessageButton::Ok | MessageButton::Abort, reason)
           == MessageButton::Abort;
}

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
    m_copiedIdentities.clear();
    for (const int row : selectedResultRows()) {
        CopyList.append(ListView1Items->pathAt(row));
        m_copiedIdentities.insert(CopyList.back(), ListView1Items->identityAt(row));
    }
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
        CopyPaste(Transfer::Copy);
    else
        CopyMove(Transfer::Copy);
}

void TMainForm::MoveToHere1Click()
{
    if (PasteMode)
        CopyPaste(Transfer::Move);
    else
        CopyMove(Transfer::Move);
}

void TMainForm::CopyMove(Transfer Verb)
{
    // A walk inside another would share its cancel state and its rows; this one waits its turn.
    if (Operations.running)
        return;
    const QList<int> rows = selectedResultRows();
    const QString subject =
        brindle::subjectText(rows.size(), rows.isEmpty() ? QByteArray() : ListView1Items->pathAt(rows.first()));
    if (confirmTransfer(boxes(), Verb, subject, CurrentPath)) {
        // The walk covers the rows selected at the answer, bottom row first.
        const QList<ConfirmedRow> confirmed = confirmedRows();
        runTransfer(Verb, subject, confirmed.size(),
                    [&](qsizetype i) { return confirmedPathNow(confirmed[i]); },
                    [&](qsizetype i) { return confirmedIdentity(confirmed[i]); },
                    [&](qsizetype i, const QByteArray &) {
                        return ListView1Items->rowOfId(confirmed[i].id, confirmed[i].hint);
                    });
    }
    UpdateButtons();
}

void TMainForm::CopyPaste(Transfer Verb)
{
    if (Operations.running)
        return;
    const QString subject = brindle::subjectText(CopyList.size(), CopyList.value(0));
    if (confirmTransfer(boxes(), Verb, subject, CurrentPath)) {
        // The paths at the answer, the last first: a Copy in the nested events refills the list,
        // not this walk.
        const QList<QByteArray> paths(CopyList.crbegin(), CopyList.crend());
        brindle::FirstRowOfPath rowOf(*ListView1Items, paths);
        runTransfer(Verb, subject, paths.size(),
                    [&](qsizetype i) -> std::optional<QByteArray> { return paths[i]; },
                    // A path put in the list otherwise than by Copy has no identity to check.
                    [&](qsizetype i) { return m_copiedIdentities.value(paths[i]); },
                    [&](qsizetype, const QByteArray &source) {
                        // A file whose row was renamed or removed meanwhile has none.
                        return rowOf.find(source);
                    });
    }
    UpdateButtons();
}

void TMainForm::runTransfer(Transfer transfer, const QString &subject, qsizetype count,
                            const std::function<std::optional<QByteArray>(qsizetype)> &sourceOf,
                            const std::function<platform::FileIdentity(qsizetype)> &identityOf,
                            const std::function<int(qsizetype, const QByteArray &)> &movedRow)
{
    // The folder the user confirmed: a click in the tree meanwhile changes CurrentPath, not where
    // the files go.
    const QByteArray destination = CurrentPath;
    auto operation = brindle::LongOperation::begin(this, Operations, verbOf(transfer) + u' ' + subject);
    if (!operation)
        return;
    const bool move = transfer == Transfer::Move;
    // However the walk ends, also by an error: the dialog goes, then a move empties the copy list.
    if (move)
        m_undo.begin(brindle::UndoKind::Move, m_searchSerial);
    const auto cleanUp = qScopeGuard([&] {
        operation.reset();
        if (move) {
            CopyList.clear();
            m_undo.end();
        }
    });
    brindle::RowRemover moved(*ListView1Items); // the rows of moved files go in runs
    // The target folder as confirmed, opened once as the user chose it: every file goes into this
    // very folder, whatever its path names meanwhile.
    const auto target = brindle::awaitCall(Operations, destination, [destination] {
        platform::UniqueFd fd = platform::openNamedFolder(destination);
        const platform::FileResult opened = fd.isOpen() ? platform::FileResult::success()
                                                        : platform::FileResult::failure(errno);
        return std::pair(std::make_shared<const platform::UniqueFd>(std::move(fd)), opened);
    });
    if (!target)
        return; // the window closed meanwhile
    // The first file waits for pending events, so that a Cancel pressed at once copies nothing.
    operation->pumpNow();
    // The files go to the file system in runs, each in one hand-over (a run ends before events
    // run, so every file of it is one still there when it goes). The calls run off this thread,
    // which pumps and polls Cancel while it waits, so a file system that does not answer never
    // freezes the window. Once the wait was given up (Cancel, or the window closing) the call
    // under way stops at its next slice and its copy never takes its name: an abandoned copy
    // leaves an old target as it was and no temporary file, an abandoned move its source. A call
    // given up between that last look and its rename still completes; its result is dropped.
    qsizetype next = 0;
    while (next < count) {
        if (operation->pumpDue())
            moved.flushIfDue();
        if (operation->shouldStop())
            return;
        const brindle::FileRun run = brindle::nextFileRun(next, count, sourceOf);
        next = run.end;
        const auto results = operation->awaitRun(
            run.paths,
            [move, destination, calls = Operations.calls, folder = target->first, targetFailure = target->second, identities = brindle::identitiesOf(run, identityOf),
             sources = std::make_shared<platform::FoundFolders>()](const QByteArray &source, const platform::SliceCallback &goOn) {
                // The target's folder may be on another mount.
                calls->entering(brindle::transferTarget(destination, source));
                if (!targetFailure)
                    return targetFailure;
                const platform::FoundFile file = sources->open(source, identities.value(source));
                const QByteArray name = brindle::fileNamePart(source);
                return move ? platform::moveFile(file, folder->get(), name, goOn)
                            : platform::copyFile(file, folder->get(), name, goOn);
            },
            [&] { moved.flushIfDue(); }, {}, brindle::OnClose::TidyUp);
        if (results.size() < std::size_t(run.taken.size()))
            next = run.taken[qsizetype(results.size())]; // the first item the run did not take
        for (std::size_t i = 0; i < results.size(); ++i) {
            const QByteArray &source = run.paths[i];
            if (results[i]) {
                const int row = move ? movedRow(run.taken[qsizetype(i)], source) : -1;
                if (move)
                    m_undo.add({source, brindle::transferTarget(destination, source),
                                row >= 0 ? std::optional(ListView1Items->rowAt(row)) : std::nullopt});
                if (row >= 0)
                    moved.add(row);
                continue;
            }
            if (operation->stopRequested())
                return; // a file cut short by Cancel or the window's close is no failure to report
            moved.flush();
            if (reportFailure(boxes(), transfer, source, results[i].reason()))
                return;
        }
        if (results.size() < std::size_t(run.taken.size()) && operation->stopRequested())
            return; // cancelled, or closing, before the file system answered
    }
}
