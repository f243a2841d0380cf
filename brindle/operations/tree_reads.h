#pragma once

#include "brindle/logic/folders.h"
#include "platform/blocking_call.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

#include <chrono>
#include <functional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace brindle {

// The folder reads of the tree, off the interface thread. A read that answers within a moment
// fills its node in before read() returns, as a local folder always does; one that does not is
// kept while the tree stays usable and shows the busy cursor, and its node fills in when the
// answer comes, unless the node went meanwhile or was asked again.
class TreeReads : public QObject {
public:
    using Answer = QList<Subfolder>;
    using Fill = std::function<void(QTreeWidgetItem *node, const Answer &subfolders)>;

    // How long an expansion waits for its folder before it lets the tree go on.
    static constexpr std::chrono::milliseconds AnswerWithin{150};

    // `fill` puts a read's answer into its node; the reads run through `calls`.
    TreeReads(QTreeWidget *tree, platform::Executor calls, Fill fill);

    // Reads the subfolders of `path` (ending in '/') for `node`, forgetting an earlier read of it.
    void read(QTreeWidgetItem *node, const QByteArray &path);
    // Whether a read of `node` has not answered yet.
    bool isPending(const QTreeWidgetItem *node) const;
    // Drops the read of `node`, if any: its answer is never filled in.
    void forget(const QTreeWidgetItem *node);

private:
    struct Pending {
        QPersistentModelIndex node;
        platform::BlockingCall<Answer> call;
    };

    void onAnswer();
    void showBusy();

    QPointer<QTreeWidget> m_tree;
    platform::Executor m_calls;
    Fill m_fill;
    std::vector<Pending> m_pending;
};

} // namespace brindle
