// Copy and move: the copy list, Paste, the drop menu, and the walks that copy or move found files
// into a folder of the tree.
#include "brindle/forms/main_form.h"

#include "brindle/logic/file_commands.h"
#include "brindle/logic/file_job.h"
#include "brindle/logic/first_row_of_path.h"
#include "brindle/logic/result_model.h"
#include "brindle/operations/long_operation.h"
#include "platform/blocking_call.h"
#include "platform/fs/file_operations.h"
#include "platform/fs/found_file.h"
#include "platform/fs/paths.h"
#include "platform/widgets/control_drag.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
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

brindle::FileAction actionOf(Transfer transfer)
{
    return transfer == Transfer::Move ? brindle::FileAction::Move : brindle::FileAction::Copy;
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
    // A walk inside another would share its cancel state and its rows; this one waits its turn,
    // as it does while a command waits on the file system.
    if (Operations.busy())
        return;
    const QList<int> rows = selectedResultRows();
    const QString subject =
        brindle::subjectText(rows.size(), rows.isEmpty() ? QByteArray() : ListView1Items->pathAt(rows.first()));
    if (confirmTransfer(boxes(), Verb, subject, CurrentPath)) {
        // The walk covers the rows selected at the answer, bottom row first.
        const QList<ConfirmedRow> confirmed = confirmedRows();
        brindle::JobWindow window = jobWindow(actionOf(Verb));
        window.itemAt = [&](qsizetype i) { return confirmedItemNow(confirmed[i]); };
        window.chosen = [&](qsizetype i) { return confirmedRowNow(confirmed[i]) >= 0; };
        runTransfer(Verb, subject, confirmed.size(), std::move(window));
    }
    UpdateButtons();
}

void TMainForm::CopyPaste(Transfer Verb)
{
    if (Operations.busy())
        return;
    const QString subject = brindle::subjectText(CopyList.size(), CopyList.value(0));
    if (confirmTransfer(boxes(), Verb, subject, CurrentPath)) {
        // The paths at the answer, the last first: a Copy in the nested events refills the list,
        // not this walk.
        const QList<QByteArray> paths(CopyList.crbegin(), CopyList.crend());
        brindle::FirstRowOfPath rowOf(*ListView1Items, paths);
        brindle::JobWindow window = jobWindow(actionOf(Verb));
        // A path put in the list otherwise than by Copy has no identity to check.
        window.itemAt = [&](qsizetype i) {
            return std::optional(brindle::JobItem{paths[i], m_copiedIdentities.value(paths[i])});
        };
        // A file whose row was renamed or removed meanwhile has none.
        window.rowOfPath = [&](const brindle::JobItem &item) { return rowOf.find(item.path); };
        runTransfer(Verb, subject, paths.size(), std::move(window));
    }
    UpdateButtons();
}

void TMainForm::runTransfer(Transfer transfer, const QString &subject, qsizetype count, brindle::JobWindow window)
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
    // The target folder as confirmed, opened once as the user chose it: every file goes into this
    // very folder, whatever its path names meanwhile.
    auto target = brindle::awaitCall(Operations, destination, [destination] {
        platform::UniqueFd fd = platform::openNamedFolder(destination);
        const platform::FileResult opened = fd.isOpen() ? platform::FileResult::success()
                                                        : platform::FileResult::failure(errno);
        return brindle::JobTarget{destination, std::make_shared<const platform::UniqueFd>(std::move(fd)), opened};
    });
    if (!target)
        return; // the window closed meanwhile
    // The first file waits for pending events, so that a Cancel pressed at once copies nothing.
    operation->pumpNow();
    if (move)
        window.done = [this, destination](const brindle::JobItem &item, int row, const brindle::JobOutcome &) {
            m_undo.add({item.path, brindle::transferTarget(destination, item.path),
                        row >= 0 ? std::optional(ListView1Items->rowAt(row)) : std::nullopt, std::nullopt});
        };
    brindle::FileJob(*operation, *ListView1Items, actionOf(transfer), std::move(window), std::move(*target),
                       m_services.fileSystem)
        .run(count);
}
