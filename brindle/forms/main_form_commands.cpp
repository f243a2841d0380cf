// The enabled state of the window's commands: the buttons at fixed moments, the menu entries
// when their menu opens, and the shortcut keys by the rule of their menu entry.
#include "brindle/forms/main_form.h"

#include "platform/widgets/after_mouse_view.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/report_view.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

using brindle::FilesFoundPage;
using brindle::SearchSpecPage;

void TMainForm::connectCommands()
{
    using platform::connectGuarded;
    connectGuarded(File1, &QMenu::aboutToShow, this, &TMainForm::File1Click);
    connectGuarded(Edit1, &QMenu::aboutToShow, this, &TMainForm::Edit1Click);
    connectGuarded(PopupMenu1, &QMenu::aboutToShow, this, &TMainForm::PopupMenu1Popup);
    connectGuarded(SelectAll1, &QAction::triggered, this, &TMainForm::SelectAll1Click);
    connectGuarded(SelectAll2, &QAction::triggered, this, &TMainForm::SelectAll1Click);
    // While a command waits on the file system, the commands that would wait beside it show
    // disabled, and show their rules again once it is over.
    Operations.busyChanged = [this] { showFileButtons(); };
    // A click's selection is complete once the list has handled the release.
    platform::afterMouse(ListView1).afterRelease([this](QMouseEvent *e) {
        if (e->button() == Qt::LeftButton)
            ListView1Click();
    });

    // A shortcut key first opens its menu's rules and acts only when its entry is then enabled,
    // whatever state the entry was left in. The entry shows the key; its own binding stays
    // within the open menu.
    const struct {
        QAction *entry;
        void (TMainForm::*opening)();
    } keys[] = {
        {Copy1, &TMainForm::Edit1Click},
        {Paste1, &TMainForm::Edit1Click},
        {SelectAll1, &TMainForm::Edit1Click},
        {Refresh1, &TMainForm::File1Click},
    };
    for (const auto &key : keys)
        bindShortcut(key.entry, key.opening);
}

void TMainForm::bindShortcut(QAction *entry, void (TMainForm::*opening)())
{
    auto *shortcut = new QShortcut(entry->shortcut(), this);
    entry->setShortcutContext(Qt::WidgetShortcut);
    platform::connectGuarded(shortcut, &QShortcut::activated, this, [this, entry, opening] {
        (this->*opening)();
        if (entry->isEnabled())
            entry->trigger();
    });
}

int TMainForm::resultRowCount() const
{
    return ListView1->model()->rowCount();
}

int TMainForm::selectedResultCount() const
{
    // Counted from the selection's ranges, which do not overlap: a list of a million selected
    // rows is one range, not a million indexes.
    const QItemSelectionModel *selection = ListView1->selectionModel();
    if (!selection)
        return 0;
    int count = 0;
    for (const QItemSelectionRange &range : selection->selection()) {
        if (range.left() == 0)
            count += range.height();
    }
    return count;
}

void TMainForm::UpdateButtons()
{
    const bool listed = ListBox1->count() > 0;
    RemoveButton->setEnabled(!ListBox1->selectedItems().isEmpty());
    ClearButton->setEnabled(listed);
    const int selected = selectedResultCount();
    CopyButton->setEnabled(selected > 0);
    m_fileButtonRules = {.search = listed, .paste = !CopyList.isEmpty(), .rename = selected == 1, .remove = selected > 0};
    showFileButtons();
}

void TMainForm::showFileButtons()
{
    const bool free = !Operations.busy();
    SearchButton->setEnabled(m_fileButtonRules.search && free);
    PasteButton->setEnabled(m_fileButtonRules.paste && free);
    RenameButton->setEnabled(m_fileButtonRules.rename && free);
    DeleteButton->setEnabled(m_fileButtonRules.remove && free);
}

void TMainForm::File1Click()
{
    const bool filesFound = PageControl1->currentIndex() == FilesFoundPage;
    const int selected = selectedResultCount();
    const bool free = !Operations.busy();
    Delete1->setEnabled(filesFound && selected > 0 && free);
    Rename1->setEnabled(filesFound && selected == 1 && free);
    DateFilter1->setEnabled(PageControl1->currentIndex() == SearchSpecPage);
    MoreCriteria1->setEnabled(PageControl1->currentIndex() == SearchSpecPage);
    Refresh1->setEnabled(true);
    Exit1->setEnabled(true);
}

void TMainForm::Edit1Click()
{
    const bool filesFound = PageControl1->currentIndex() == FilesFoundPage;
    Copy1->setEnabled(filesFound && selectedResultCount() > 0);
    Paste1->setEnabled(!CopyList.isEmpty() && !Operations.busy());
    SelectAll1->setEnabled(filesFound && resultRowCount() > 0);
    Undo1->setText(m_undo.caption());
    Undo1->setEnabled(m_undo.canUndo() && !Operations.busy());
    FilterRows1->setEnabled(filesFound);
}

void TMainForm::PopupMenu1Popup()
{
    const bool filesFound = PageControl1->currentIndex() == FilesFoundPage;
    const int selected = selectedResultCount();
    const bool free = !Operations.busy();
    Copy2->setEnabled(filesFound && selected > 0);
    Delete2->setEnabled(filesFound && selected > 0 && free);
    Rename2->setEnabled(filesFound && selected == 1 && free);
    SelectAll2->setEnabled(filesFound && resultRowCount() > 0);
}

void TMainForm::ListView1Click()
{
    UpdateButtons();
}

void TMainForm::SelectAll1Click()
{
    ListView1->selectAll();
}
