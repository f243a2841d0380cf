// The drive and folder tree: drives at creation, folders read lazily on expansion and again on
// Refresh, and the path of a node.
#include "brindle/forms/main_form.h"

#include "brindle/widgets/tree_images.h"
#include "brindle/operations/tree_reads.h"
#include "platform/fs/drives.h"
#include "platform/fs/paths.h"
#include "platform/widgets/guard.h"

#include <QCollator>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QTreeWidget>

#include <algorithm>

namespace {

using brindle::BytesRole;

// The has-children flag: a node with it shows an expand button even while it has no children;
// one without it shows the button only while it has children.
void setHasChildren(QTreeWidgetItem *node, bool hasChildren)
{
    node->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool hasChildren(const QTreeWidgetItem *node)
{
    return node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || node->childCount() > 0;
}

brindle::TreeImage imageOf(platform::DriveKind kind)
{
    switch (kind) {
    case platform::DriveKind::Removable:
        return brindle::RemovableDiskImage;
    case platform::DriveKind::Remote:
        return brindle::NetworkDriveImage;
    case platform::DriveKind::CdRom:
        return brindle::CdRomImage;
    default:
        return brindle::FixedDiskImage;
    }
}

// Puts a node's children in the order of the user's locale collation, case-sensitive.
void sortChildren(QTreeWidgetItem *node)
{
    QList<QTreeWidgetItem *> children = node->takeChildren();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::stable_sort(children.begin(), children.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return collator.compare(a->text(0), b->text(0)) < 0;
    });
    node->addChildren(children);
}

} // namespace

void TMainForm::connectTree()
{
    using platform::connectGuarded;
    connectGuarded(TreeView1, &QTreeWidget::itemExpanded, this, &TMainForm::TreeView1Expanding);
    connectGuarded(TreeView1, &QTreeWidget::currentItemChanged, this, &TMainForm::TreeView1Change);
    connectGuarded(Refresh1, &QAction::triggered, this, &TMainForm::Refresh1Click);
    m_treeReads = new brindle::TreeReads(TreeView1, m_services.blockingCalls, [this](QTreeWidgetItem *node, const auto &subfolders) {
        showSubfolders(node, subfolders);
    });

    // Captions are never cut short: the tree's one column is as wide as the widest caption shown,
    // so the tree scrolls sideways, and never narrower than the tree, so a node's row runs on to
    // the tree's right edge.
    TreeView1->header()->setStretchLastSection(false);
    const auto fitColumn = [this] {
        // The tree view keeps its override protected; the base class offers it.
        const int captions = static_cast<const QAbstractItemView *>(TreeView1)->sizeHintForColumn(0);
        TreeView1->setColumnWidth(0, std::max(captions, TreeView1->viewport()->width()));
    };
    connectGuarded(TreeView1, &QTreeWidget::itemExpanded, this, fitColumn);
    connectGuarded(TreeView1, &QTreeWidget::itemCollapsed, this, fitColumn);
    platform::hookEvent<QResizeEvent>(TreeView1->viewport(), QEvent::Resize, this,
                                      [fitColumn](QResizeEvent *) { fitColumn(); });
}

void TMainForm::LoadDrives()
{
    for (const platform::Drive &drive : m_services.drives()) {
        auto *node = new QTreeWidgetItem(TreeView1);
        node->setText(0, QStringLiteral(" (") + platform::displayPath(drive.mountPoint) + u')');
        node->setData(0, BytesRole, drive.mountPoint);
        node->setIcon(0, ImageList1[imageOf(drive.kind)]);
        setHasChildren(node, true);
    }
}

void TMainForm::AddSlash(QByteArray &Path)
{
    platform::addSlash(Path);
}

void TMainForm::MakePath(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    QByteArray path;
    for (QTreeWidgetItem *node = Node; node; node = node->parent()) {
        const QByteArray bytes = node->data(0, BytesRole).toByteArray();
        if (!node->parent()) {
            QByteArray root = bytes;
            AddSlash(root);
            path.prepend(root);
        } else if (path.isEmpty()) {
            path = bytes;
        } else {
            path.prepend(bytes + '/');
        }
    }
    CurrentPath = path;
}

void TMainForm::AddSubs(const QByteArray &Path, QTreeWidgetItem *Node)
{
    QByteArray base = Path;
    AddSlash(base);
    m_treeReads->read(Node, base);
}

void TMainForm::showSubfolders(QTreeWidgetItem *node, const QList<brindle::Subfolder> &subfolders)
{
    // Selected and unselected folders show different images through the icon's modes.
    QIcon folderIcon;
    folderIcon.addPixmap(brindle::treeImage(brindle::ClosedFolderImage), QIcon::Normal);
    folderIcon.addPixmap(brindle::treeImage(brindle::OpenFolderImage), QIcon::Selected);
    setHasChildren(node, false);
    for (const brindle::Subfolder &subfolder : subfolders) {
        auto *child = new QTreeWidgetItem(node);
        child->setText(0, platform::displayPath(subfolder.name));
        child->setData(0, BytesRole, subfolder.name);
        child->setIcon(0, folderIcon);
        setHasChildren(child, subfolder.hasSubs);
    }
    sortChildren(node);
    // A node that turned out to hold no folder loses its expand button and stays closed.
    if (node->childCount() == 0)
        node->setExpanded(false);
}

void TMainForm::TreeView1Expanding(QTreeWidgetItem *Node)
{
    // Children listed before stay; a folder still being read fills in when it answers.
    if (Node->childCount() > 0 || m_treeReads->isPending(Node))
        return;
    MakePath(Node);
    AddSubs(CurrentPath, Node);
}

void TMainForm::Refresh1Click()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    MakePath(node);
    qDeleteAll(node->takeChildren());
    // With its last child gone the node is closed, so the expansion below reads it afresh. It
    // keeps its expand button until the read says it holds no folder; a read of it that has not
    // answered is asked again.
    node->setExpanded(false);
    setHasChildren(node, true);
    if (node->parent())
        AddSubs(CurrentPath, node);
    else
        m_treeReads->forget(node);
    if (hasChildren(node))
        node->setExpanded(true);
}

void TMainForm::TreeView1Change(QTreeWidgetItem *Node)
{
    MakePath(Node);
    PathLabel->setText(platform::displayPath(CurrentPath));
    // As wide as its text: a long path shows on to the panel's edge.
    PathLabel->adjustSize();
}
