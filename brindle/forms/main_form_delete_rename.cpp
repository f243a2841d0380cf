// Delete and rename of result rows: the Delete command with its walk over the confirmed rows
// (which Move to Trash shares), and the in-place editor of a row's caption with the rename it
// confirms.
#include "brindle/forms/main_form.h"

#include "brindle/forms/cancel_dlg.h"
#include "brindle/logic/file_commands.h"
#include "brindle/logic/file_job.h"
#include "brindle/logic/rename_target.h"
#include "brindle/logic/result_model.h"
#include "brindle/operations/long_operation.h"
#include "platform/fs/file_operations.h"
#include "platform/fs/found_file.h"
#include "platform/fs/paths.h"
#include "platform/widgets/control_drag.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"

#include <QAction>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

using platform::MessageButton;
using platform::MessageKind;

namespace {

// The in-place editor of a row's caption. It asks the window before it opens and hands it the
// confirmed text instead of writing the model: the caption changes only when the file's rename
// succeeds. Enter and the loss of the focus confirm, Escape abandons (the toolkit's rules for an
// item editor). Each editor carries the row and the path its edit began with, so the rename,
// which runs after the editor has closed, renames that file even when keys typed ahead (Tab,
// or Enter, Down, F2) have opened the next row's editor meanwhile.
class CaptionEditor : public QStyledItemDelegate {
public:
    explicit CaptionEditor(TMainForm *form) : QStyledItemDelegate(form), m_form(form) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        bool allowEdit = true;
        platform::runGuarded(m_form, [&] { m_form->ListView1Editing(index, allowEdit); });
        if (!allowEdit)
            return nullptr;
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The view selects an editor's whole text as it shows it. Keys typed on after a Tab would
        // then replace the next row's path, so an editor that Tab opens shows its text unselected.
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && m_openingByTab)
            platform::hookEvent<QShowEvent>(line, QEvent::Show, line, [line](QShowEvent *) { line->deselect(); });
        m_edits.insert(editor, {m_form->ListView1Items->idAt(index.row()), index.row(), m_form->OldName,
                                m_form->ListView1Items->identityAt(index.row())});
        connect(editor, &QObject::destroyed, this, [this, editor] { m_edits.remove(editor); });
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setText(index.data(Qt::EditRole).toString());
    }

    // Tab and Backtab confirm the edit and open the editor of the next or previous row, at once.
    bool eventFilter(QObject *editor, QEvent *event) override
    {
        const auto *key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event) : nullptr;
        if (!key || (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab))
            return QStyledItemDelegate::eventFilter(editor, event);
        m_openingByTab = true;
        const auto reset = qScopeGuard([this] { m_openingByTab = false; });
        return QStyledItemDelegate::eventFilter(editor, event);
    }

    // The whole path is edited, so the editor is as wide as its text needs, within the view.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        QRect rect = editor->geometry();
        const int wanted = editor->fontMetrics().horizontalAdvance(index.data(Qt::EditRole).toString()) + 16;
        const int room = editor->parentWidget()->width() - rect.left();
        rect.setWidth(std::max(rect.width(), std::min(wanted, room)));
        editor->setGeometry(rect);
    }

    // The rename runs once the editor has closed, so its message box never stands over an open
    // editor, whose loss of the focus would confirm the edit a second time.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line || !m_edits.contains(editor))
            return;
        QTimer::singleShot(0, m_form, [form = m_form, edit = m_edits.value(editor), text = line->text()] {
            platform::runGuarded(form, [&] {
                QString edited = text;
                form->ListView1Edited(edit, edited);
            });
        });
    }

private:
    TMainForm *m_form;
    mutable QHash<const QObject *, brindle::CaptionEdit> m_edits; // of each open editor
    bool m_openingByTab = false; // while a Tab in an editor opens the next one
};

} // namespace

void TMainForm::connectDeleteRename()
{
    using platform::connectGuarded;
    ListView1->setItemDelegateForColumn(0, new CaptionEditor(this));
    // Besides the command (and F2), the view's own gesture opens the editor: a slow second click
    // on the caption of the selected row. With several rows selected a click must select only its
    // row, which the toolkit does not do while that gesture is armed, so it is armed only while
    // one row is selected.
    platform::hookEvent<QMouseEvent>(ListView1->viewport(), QEvent::MouseButtonPress, this, [this](QMouseEvent *) {
        ListView1->setEditTriggers(selectedResultCount() == 1
                                       ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                       : QAbstractItemView::EditKeyPressed);
    });

    // The selected rows are dragged from a press on a row, once the list has selected by it; the
    // tree and the Delete, Copy and Rename buttons take them, and other programs their files.
    platform::dragView(ListView1).setDragSource(
        {.image = style()->standardIcon(QStyle::SP_FileIcon), .run = m_services.runDrag});

    connectGuarded(DeleteButton, &QPushButton::clicked, this, &TMainForm::DeleteButtonClick);
    connectGuarded(Delete1, &QAction::triggered, this, &TMainForm::DeleteButtonClick);
    connectGuarded(Delete2, &QAction::triggered, this, &TMainForm::DeleteButtonClick);
    connectGuarded(RenameButton, &QPushButton::clicked, this, &TMainForm::Rename1Click);
    connectGuarded(Rename1, &QAction::triggered, this, &TMainForm::Rename1Click);
    connectGuarded(Rename2, &QAction::triggered, this, &TMainForm::Rename1Click);
    platform::hookEvent<QKeyEvent>(ListView1, QEvent::KeyPress, this,
                                   [this](QKeyEvent *e) { ListView1KeyDown(e); });

    platform::addDropTarget(DeleteButton, this,
                            {.over = [this](QWidget *source, QPoint pos) { return ButtonDragOver(DeleteButton, source, pos); },
                             .drop = [this](QWidget *source, QPoint pos) { DeleteButtonDragDrop(DeleteButton, source, pos); }});
    platform::addDropTarget(RenameButton, this,
                            {.over = [this](QWidget *source, QPoint pos) { return ButtonDragOver(RenameButton, source, pos); },
                             .drop = [this](QWidget *source, QPoint pos) { RenameButtonDragDrop(RenameButton, source, pos); }});
}

void TMainForm::DeleteButtonClick()
{
    removeSelectedFiles(brindle::FileRemoval::Delete);
}

void TMainForm::removeSelectedFiles(brindle::FileRemoval removal)
{
    // Another command is working on these rows or waits on the file system.
    if (Operations.busy() || NothingSelected())
        return;
    const bool trash = removal == brindle::FileRemoval::Trash;
    const QList<int> selected = selectedResultRows();
    const QString subject = brindle::subjectText(
        selected.size(), selected.size() == 1 ? ListView1Items->pathAt(selected.first()) : QByteArray());
    const QString question = trash ? "Do you wish to move " + subject + " to the trash ?"
                                   : "Do you wish to delete " + subject + " ?";
    if (boxes().messageBox(MessageKind::Warning, question, MessageButton::Yes | MessageButton::No)
        == MessageButton::Yes) {
        // The confirmation covers the rows selected at the answer.
        const QList<ConfirmedRow> confirmed = confirmedRows();
        const auto emptyCopyList = qScopeGuard([this] { CopyList.clear(); });
        const QString caption = trash ? "Moving " + subject + " to the trash" : "Deleting " + subject;
        // What was done before can no longer be undone: a file it names may be gone. A move to
        // the trash can be undone itself.
        if (trash)
            m_undo.begin(brindle::UndoKind::Trash, m_searchSerial);
        else
            m_undo.cannotUndo(brindle::UndoKind::Delete);
        const auto endUndo = qScopeGuard([this] { m_undo.end(); });
        if (const auto operation = brindle::LongOperation::begin(this, Operations, caption)) {
            const brindle::FileAction action = trash ? brindle::FileAction::Trash : brindle::FileAction::Delete;
            brindle::JobWindow window = jobWindow(action);
            window.itemAt = [&](qsizetype i) { return confirmedItemNow(confirmed[i]); };
            window.chosen = [&](qsizetype i) { return confirmedRowNow(confirmed[i]) >= 0; };
            if (trash)
                window.done = [this](const brindle::JobItem &item, int row, const brindle::JobOutcome &outcome) {
                    m_undo.add({item.path, outcome.trashed.filePath(),
                                row >= 0 ? std::optional(ListView1Items->rowAt(row)) : std::nullopt, outcome.trashed});
                };
            brindle::FileJob(*operation, *ListView1Items, action, std::move(window), {}, m_services.fileSystem)
                .run(confirmed.size());
        }
    }
    recountFiles();
    UpdateButtons();
}

void TMainForm::recountFiles()
{
    FileCount = ListView1Items->rowCount();
    showFileCount();
}

brindle::JobWindow TMainForm::jobWindow(brindle::FileAction action)
{
    brindle::JobWindow window;
    window.askAbort = [this, action](const brindle::JobItem &item, const platform::FileResult &reason) {
        const QString path = platform::displayPath(item.path);
        QString text;
        switch (action) {
        case brindle::FileAction::Delete:
            text = "Couldn't delete " + path;
            break;
        case brindle::FileAction::Trash:
            text = "Couldn't move " + path + " to the trash";
            break;
        case brindle::FileAction::Copy:
            text = "Couldn't copy " + path;
            break;
        case brindle::FileAction::Move:
            text = "Couldn't move " + path;
            break;
        }
        return boxes().messageBox(MessageKind::Information, text, MessageButton::Ok | MessageButton::Abort,
                                  reason.reason())
               == MessageButton::Abort;
    };
    // A file the walk gave up on that went after all takes its row with it.
    window.lateRowsRemoved = [this] {
        recountFiles();
        UpdateButtons();
    };
    return window;
}

void TMainForm::DeleteButtonDragDrop(QWidget *, QWidget *, QPoint)
{
    DeleteButtonClick();
}

bool TMainForm::ButtonDragOver(QWidget *, QWidget *Source, QPoint)
{
    return Source == ListView1;
}

void TMainForm::ListView1KeyDown(QKeyEvent *event)
{
    // While a caption is edited the keys go to its editor, which takes the Delete key itself.
    if (event->key() != Qt::Key_Delete)
        return;
    event->accept();
    DeleteButtonClick();
}

void TMainForm::Rename1Click()
{
    // A rename waits on the file system, which another command is waiting on.
    if (Operations.busy())
        return;
    ListView1->setFocus();
    const QList<int> selected = selectedResultRows();
    if (selected.isEmpty())
        return;
    const QModelIndex caption = ListView1Items->index(selected.first(), 0);
    ListView1->selectionModel()->setCurrentIndex(caption, QItemSelectionModel::NoUpdate);
    ListView1->scrollTo(caption);
    ListView1->edit(caption);
}

void TMainForm::RenameButtonDragDrop(QWidget *, QWidget *, QPoint)
{
    Rename1Click();
}

void TMainForm::ListView1Editing(const QModelIndex &Item, bool &AllowEdit)
{
    if (Operations.busy()) {
        AllowEdit = false;
        return;
    }
    // The path of the row whose edit begins, taken from that row itself rather than from the
    // first selected one, so that no other file can ever be renamed by this edit.
    OldName = ListView1Items->pathAt(Item.row());
}

void TMainForm::ListView1Edited(const brindle::CaptionEdit &Item, QString &S)
{
    // The edit's own old path, not OldName: another edit may have begun since this one ended.
    const QByteArray &oldPath = Item.oldPath;
    const QByteArray target = brindle::renameTarget(oldPath, platform::displayPath(oldPath), S);
    // The text was left as it was: nothing to rename. An edit confirmed while another command
    // waits on the file system (its editor lost the focus to that command) renames nothing.
    if (target == oldPath || Operations.busy())
        return;
    // Events run while the file system answers; the edit keeps the row and the name for then.
    // The file is renamed only while it is the one the row found; its identity goes with the row
    // (a new one after a rename to another file system).
    struct Renamed {
        platform::FileResult result;
        platform::FileIdentity identity;
    };
    const auto renamed = brindle::awaitCall(Operations, oldPath, [oldPath, target, identity = Item.identity,
                                                                fileSystem = m_services.fileSystem] {
        const platform::FileResult result =
            platform::renameFile(platform::FoundFile(oldPath, identity, fileSystem), target, fileSystem);
        return Renamed{result, result ? platform::namedEntryIdentity(target).value_or(identity) : identity};
    });
    if (!renamed)
        return; // the window closed meanwhile
    if (renamed->result) {
        const int row = ListView1Items->rowOfId(Item.rowId, Item.rowHint);
        if (row >= 0)
            ListView1Items->setPath(row, target, renamed->identity);
        m_undo.begin(brindle::UndoKind::Rename, m_searchSerial);
        m_undo.add({oldPath, target, {}});
        m_undo.end();
        return;
    }
    // The caption was never changed, so it still shows the old path.
    boxes().messageBox(MessageKind::Information, "Could't rename " + platform::displayPath(oldPath),
                       MessageButton::Ok, renamed->result.reason());
}
