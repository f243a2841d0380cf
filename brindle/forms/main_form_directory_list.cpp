// The directory list: its Add, Remove and Clear buttons, and the folders dragged into and out of it.
#include "brindle/forms/main_form.h"

#include "platform/fs/paths.h"
#include "platform/widgets/control_drag.h"
#include "platform/widgets/guard.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

using brindle::BytesRole;

void TMainForm::connectSearchSpec()
{
    using platform::connectGuarded;
    connectGuarded(AddButton, &QPushButton::clicked, this, &TMainForm::AddButtonClick);
    connectGuarded(RemoveButton, &QPushButton::clicked, this, &TMainForm::RemoveButtonClick);
    connectGuarded(ClearButton, &QPushButton::clicked, this, &TMainForm::ClearButtonClick);
    // A selection made with the mouse or the keys is complete when the button or key is released.
    platform::hookEvent<QMouseEvent>(ListBox1->viewport(), QEvent::MouseButtonRelease, this,
                                     [this](QMouseEvent *e) { ListBox1MouseUp(e); });
    platform::hookEvent<QKeyEvent>(ListBox1, QEvent::KeyRelease, this,
                                   [this](QKeyEvent *e) { ListBox1KeyUp(e); });
    // A press on an entry, not on the empty area below the last one, drags the selected entries
    // out, to the tree or the Remove button.
    platform::dragView(ListBox1).setDragSource(
        {.image = style()->standardIcon(QStyle::SP_DirIcon), .run = m_services.runDrag, .offersItems = false});
    // The list and the Add button take folders dragged from the tree.
    for (QWidget *target : {static_cast<QWidget *>(ListBox1->viewport()), static_cast<QWidget *>(AddButton)}) {
        QWidget *sender = target == AddButton ? static_cast<QWidget *>(AddButton) : ListBox1;
        platform::addDropTarget(target, this,
                                {.over = [this, sender](QWidget *source, QPoint pos) {
                                     return ListBox1DragOver(sender, source, pos);
                                 },
                                 .drop = [this, sender](QWidget *source, QPoint pos) {
                                     ListBox1DragDrop(sender, source, pos);
                                 }});
    }
}

QList<QByteArray> TMainForm::directoryList() const
{
    QList<QByteArray> paths;
    for (int i = 0; i < ListBox1->count(); ++i)
        paths.append(ListBox1->item(i)->data(BytesRole).toByteArray());
    return paths;
}

bool TMainForm::isInDirectoryList(const QByteArray &path) const
{
    const QList<QByteArray> listed = directoryList();
    return std::any_of(listed.cbegin(), listed.cend(),
                       [&](const QByteArray &entry) { return platform::samePath(entry, path); });
}

namespace {

void appendEntry(QListWidget *list, const QByteArray &path)
{
    auto *item = new QListWidgetItem(platform::displayPath(path), list);
    item->setData(BytesRole, path);
    item->setSizeHint(QSize(0, 16));
}

} // namespace

void TMainForm::AddButtonClick()
{
    if (QTreeWidgetItem *node = TreeView1->currentItem()) {
        MakePath(node);
        if (!isInDirectoryList(CurrentPath))
            appendEntry(ListBox1, CurrentPath);
    }
    TreeView1->setFocus();
    UpdateButtons();
}

void TMainForm::RemoveButtonClick()
{
    // Backwards, so the rows still to be visited keep their indexes.
    for (int i = ListBox1->count() - 1; i >= 0; --i) {
        if (ListBox1->item(i)->isSelected())
            delete ListBox1->takeItem(i);
    }
    ListBox1->setFocus();
    UpdateButtons();
}

void TMainForm::ClearButtonClick()
{
    ListBox1->clear();
    UpdateButtons();
}

void TMainForm::addStartFolders(const QList<QByteArray> &folders)
{
    for (const QByteArray &folder : folders) {
        if (!isInDirectoryList(folder))
            appendEntry(ListBox1, folder);
    }
    PageControl1->setCurrentIndex(brindle::SearchSpecPage);
    UpdateButtons();
}

void TMainForm::ListBox1MouseUp(QMouseEvent *)
{
    UpdateButtons();
}

void TMainForm::ListBox1KeyUp(QKeyEvent *)
{
    UpdateButtons();
}

bool TMainForm::ListBox1DragOver(QWidget *, QWidget *Source, QPoint)
{
    return Source == TreeView1;
}

void TMainForm::ListBox1DragDrop(QWidget *, QWidget *, QPoint)
{
    // The tree made the duplicate check when the drag began.
    appendEntry(ListBox1, CurrentPath);
    UpdateButtons();
}
