// Undo of the last rename, move or move to the trash: each file it changed goes back to its old
// path where nothing took that name meanwhile (nothing is ever replaced), and the rows follow.
#include "brindle/forms/main_form.h"

#include "brindle/logic/result_model.h"
#include "brindle/operations/long_operation.h"
#include "platform/fs/file_operations.h"
#include "platform/fs/found_file.h"
#include "platform/fs/paths.h"
#include "platform/fs/trash.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/message_box.h"

#include <QAction>
#include <QScopeGuard>

#include <cerrno>

using platform::MessageButton;
using platform::MessageKind;

namespace {

// The reason a file could not go back, as the user reads it.
QString refusalReason(const platform::FileResult &result)
{
    if (result.error() == EEXIST)
        return QStringLiteral("Another file now has its old name; nothing was replaced");
    return result.reason();
}

} // namespace

void TMainForm::connectUndo()
{
    platform::connectGuarded(Undo1, &QAction::triggered, this, &TMainForm::Undo1Click);
    bindShortcut(Undo1, &TMainForm::Edit1Click);
}

void TMainForm::Undo1Click()
{
    // A command under way works on these rows or waits on the file system; an undo under way is
    // already putting back.
    if (Operations.busy() || m_undoing || !m_undo.canUndo())
        return;
    m_undoing = true;
    const auto done = qScopeGuard([this] { m_undoing = false; });
    // Its waits and questions come one after another; no other command's wait goes between.
    const brindle::FileSystemWait waiting(Operations);
    const brindle::UndoLog::Step step = m_undo.take();
    // Rows that an operation took away come back only to the list they were in; after a new
    // search, only the rows it found by their present paths follow.
    const bool sameList = step.listSerial == m_searchSerial;
    bool rowsAdded = false;
    for (auto file = step.files.crbegin(); file != step.files.crend(); ++file) {
        const QByteArray from = file->current, to = file->original;
        // The file put back is found again as it now is, so later actions on its row check it.
        struct Back {
            platform::FileResult result;
            platform::FileIdentity identity;
        };
        const auto back = brindle::awaitCall(Operations, from, [from, to, trashed = file->trashed] {
            const platform::FileResult result = trashed ? platform::restoreFromTrash(*trashed) : platform::moveFile(from, to);
            return Back{result, result ? platform::namedEntryIdentity(to).value_or(platform::FileIdentity{})
                                       : platform::FileIdentity{}};
        });
        if (!back)
            return; // the window closed meanwhile
        if (!back->result) {
            if (boxes().messageBox(MessageKind::Information,
                                   "Couldn't put " + platform::displayPath(from) + " back as " + platform::displayPath(to),
                                   MessageButton::Ok | MessageButton::Abort, refusalReason(back->result))
                == MessageButton::Abort)
                break;
            continue;
        }
        if (!ListView1Items->replacePath(from, to, back->identity) && sameList && file->row) {
            brindle::ResultRow row = *file->row;
            row.path = to;
            row.identity = back->identity;
            ListView1Items->appendRow(row);
            rowsAdded = true;
        }
    }
    if (rowsAdded) {
        FileCount = ListView1Items->totalCount();
        showFileCount();
    }
    UpdateButtons();
}
