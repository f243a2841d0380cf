/*
 * Reads subfolders through the executor and passes them to m_fill, at once if the answer comes
 * within AnswerWithin, otherwise by way of m_pending. A late answer queues a call to onAnswer(),
 * which sweeps the whole pending list instead of looking for one read.
 */
#include "brindle/operations/tree_reads.h"

#include "platform/fs/drives.h"
#include "platform/widgets/guard.h"

#include <QTreeWidget>

#include <algorithm>

namespace brindle {

TreeReads::TreeReads(QTreeWidget *tree, platform::Executor calls, Fill fill)
    : QObject(tree), m_tree(tree), m_calls(std::move(calls)), m_fill(std::move(fill))
{
}

void TreeReads::read(QTreeWidgetItem *node, const QByteArray &path)
{
    // A new read replaces the node's pending one, so an older answer cannot later overwrite the
    // newer.
    forget(node);
    platform::BlockingCall<Answer> call(m_calls, path, [path] { return readSubfolders(path, platform::listMountPoints()); });
    if (call.waitFor(AnswerWithin)) {
        m_fill(node, call.take());
        return;
    }
    // The answer posts this object an event; one posted after it went is dropped with it.
    call.notifyWhenDone([this] {
        QMetaObject::invokeMethod(this, platform::guarded(this, [this] { onAnswer(); }), Qt::QueuedConnection);
    });
    // The persistent index follows the node when rows shift and turns invalid when it is removed,
    // where a kept item pointer would dangle.
    m_pending.push_back({QPersistentModelIndex(m_tree->indexFromItem(node)), std::move(call)});
    showBusy();
}

bool TreeReads::isPending(const QTreeWidgetItem *node) const
{
    const QModelIndex index = m_tree->indexFromItem(node);
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const Pending &p) { return p.node == index; });
}

void TreeReads::forget(const QTreeWidgetItem *node)
{
    const QModelIndex index = m_tree->indexFromItem(node);
    std::erase_if(m_pending, [&](const Pending &p) { return p.node == index; });
    showBusy();
}

void TreeReads::onAnswer()
{
    // The answers are taken first: filling a node in may expand it and ask for another read.
    std::vector<std::pair<QPersistentModelIndex, Answer>> answered;
    for (auto pending = m_pending.begin(); pending != m_pending.end();) {
        if (!pending->node.isValid()) {
            pending = m_pending.erase(pending); // its node went, with a parent's Refresh
        } else if (pending->call.isDone()) {
            // If two reads finish before the first queued call runs, that call takes both and the
            // second finds neither left.
            answered.emplace_back(pending->node, pending->call.take());
            pending = m_pending.erase(pending);
        } else {
            ++pending;
        }
    }
    showBusy();
    for (const auto &[node, answer] : answered) {
        // Filling an earlier node may have removed this one, so its index is checked again just
        // before use.
        if (QTreeWidgetItem *item = m_tree && node.isValid() ? m_tree->itemFromIndex(node) : nullptr)
            m_fill(item, answer);
    }
}

void TreeReads::showBusy()
{
    if (!m_tree)
        return;
    if (m_pending.empty())
        m_tree->viewport()->unsetCursor();
    else
        m_tree->viewport()->setCursor(Qt::BusyCursor);
}

} // namespace brindle
