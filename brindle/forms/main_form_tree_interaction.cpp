// What the tree does when the user clicks, types, drags and drops on it.
#include "brindle/forms/main_form.h"

#include "platform/widgets/control_drag.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/report_view.h"

#include <QCursor>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

using brindle::SearchSpecPage;

namespace {

// Where a point of the tree's viewport lies: on no node (below the last one), on a node's row
// left of it (indent, lines, expand button), on the node itself (its icon or caption), or on its
// row right of the caption.
enum class TreeHit { Nowhere, LeftOfNode, OnNode, RightOfNode };

TreeHit hitTest(const QTreeWidget *tree, QPoint pos)
{
    const QModelIndex index = tree->indexAt(pos);
    if (!index.isValid())
        return TreeHit::Nowhere;
    // The item's rectangle starts after the indent; the delegate knows how wide icon and caption are.
    const QRect item = tree->visualRect(index);
    if (pos.x() < item.left())
        return TreeHit::LeftOfNode;
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.widget = tree;
    option.decorationSize = tree->iconSize();
    const int width = tree->itemDelegateForIndex(index)->sizeHint(option, index).width();
    return pos.x() < item.left() + width ? TreeHit::OnNode : TreeHit::RightOfNode;
}

} // namespace

void TMainForm::connectTreeInteraction()
{
    using platform::connectGuarded;
    // The press works on the selected node, so it runs once the tree has selected the node pressed.
    platform::afterMouse(TreeView1).afterPress([this](QMouseEvent *e) { TreeView1MouseDown(e); });
    platform::dragView(TreeView1).setDragSource({.run = m_services.runDrag, .offersItems = false});
    platform::hookEvent<QKeyEvent>(TreeView1, QEvent::KeyPress, this,
                                   [this](QKeyEvent *e) { TreeView1KeyDown(e); });
    connectGuarded(TreeView1, &QTreeView::clicked, this, &TMainForm::TreeView1Click);
    connectGuarded(PopupMenu3, &QMenu::aboutToShow, this, &TMainForm::PopupMenu3Popup);

    // The tree and the Remove button take entries dragged out of the directory list; the tree
    // also takes result rows over a node, which it marks as the drop target meanwhile.
    platform::addDropTarget(TreeView1->viewport(), this,
                            {.over = [this](QWidget *source, QPoint pos) {
                                 const bool accepted = TreeView1DragOver(TreeView1, source, pos);
                                 showDropTarget(accepted ? TreeView1->indexAt(pos) : QModelIndex());
                                 return accepted;
                             },
                             .drop = [this](QWidget *source, QPoint pos) {
                                 TreeView1DragDrop(TreeView1, source, pos);
                             },
                             .leave = [this] { showDropTarget({}); }});
    platform::addDropTarget(RemoveButton, this,
                            {.over = [this](QWidget *source, QPoint pos) {
                                 return TreeView1DragOver(RemoveButton, source, pos);
                             },
                             .drop = [this](QWidget *source, QPoint pos) {
                                 TreeView1DragDrop(RemoveButton, source, pos);
                             }});
}

void TMainForm::showDropTarget(const QModelIndex &node)
{
    if (node == m_dropTarget)
        return;
    QAbstractItemModel *model = TreeView1->model();
    if (m_dropTarget.isValid()) {
        model->setData(m_dropTarget, QVariant(), Qt::BackgroundRole);
        model->setData(m_dropTarget, QVariant(), Qt::ForegroundRole);
    }
    m_dropTarget = node;
    if (node.isValid()) {
        model->setData(node, TreeView1->palette().highlight(), Qt::BackgroundRole);
        model->setData(node, TreeView1->palette().highlightedText(), Qt::ForegroundRole);
    }
}

void TMainForm::TreeView1MouseDown(QMouseEvent *event)
{
    // On the Search Spec page the press drags the folder it selected into the directory list,
    // unless it is listed already.
    bool drags = false;
    if (event->button() == Qt::LeftButton && PageControl1->currentIndex() == SearchSpecPage) {
        if (QTreeWidgetItem *node = TreeView1->currentItem()) {
            MakePath(node);
            drags = !isInDirectoryList(CurrentPath);
        }
    }
    TreeView1->setDragEnabled(drags);
}

bool TMainForm::TreeView1DragOver(QWidget *Sender, QWidget *Source, QPoint Pos)
{
    if (Source == ListBox1)
        return true;
    if (Source == ListView1 && Sender == TreeView1) {
        const TreeHit hit = hitTest(TreeView1, Pos);
        return hit == TreeHit::OnNode || hit == TreeHit::RightOfNode;
    }
    return false;
}

void TMainForm::TreeView1DragDrop(QWidget *, QWidget *, QPoint Pos)
{
    if (PageControl1->currentIndex() == SearchSpecPage) {
        // Only directory-list entries can be dropped here: dragging them out removes them.
        RemoveButtonClick();
    } else if (QTreeWidgetItem *node = TreeView1->itemAt(Pos)) {
        // Result rows: the node under the drop becomes the destination; the selection and the
        // path label stay as they are.
        MakePath(node);
        PasteMode = false;
        PopupMenu2->popup(TreeView1->viewport()->mapToGlobal(Pos));
    }
    UpdateButtons();
}

void TMainForm::TreeView1KeyDown(QKeyEvent *event)
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // One level either way; a first expansion lists the node's folders.
        if (node)
            node->setExpanded(!node->isExpanded());
        break;
    case Qt::Key_Asterisk:
        // The toolkit's own "expand all" would read every level below, and links to folders
        // make that endless; here it expands one level, as the expand button does.
        event->accept();
        if (node)
            node->setExpanded(true);
        break;
    default:
        break;
    }
}

void TMainForm::TreeView1Click()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node || node->parent())
        return;
    const QPoint point = TreeView1->viewport()->mapFromGlobal(QCursor::pos());
    if (hitTest(TreeView1, point) != TreeHit::OnNode)
        return;
    // A drive whose expand button went because it showed no folders (no medium, say) gets it
    // back, so that it can be expanded and read again.
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // In the viewport's coordinates, where Paste opens the drop menu.
    PopupPoint = point;
    m_popupPointFresh = true;
}

void TMainForm::PopupMenu3Popup()
{
    Paste2->setEnabled(!CopyList.isEmpty() && !Operations.busy());
}
