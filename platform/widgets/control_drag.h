#pragma once

// Dragging between controls of one window, over the toolkit's drag and drop. An item view made
// as a DragView starts drags as the toolkit's views do: a left press on an item and a move past
// the drag distance with the button held drag the selected items, so a plain click stays a click.
// The drag carries the model's mimeData of those items, which other programs may take. While it
// runs, each drop target under the pointer is asked whether it accepts a drag from that source:
// the pointer is the arrow over a target that accepts and the no-drop pointer elsewhere.
// Releasing the button over an accepting target drops there, once the drag has ended; releasing
// elsewhere or pressing Escape ends the drag with no drop.
//
// A target takes only a drag that this process began from a control of its own window, so the
// same data offered by another program is refused.
//
//     ListBox1 = new platform::DragView<QListWidget>(parent);
//     platform::dragView(ListBox1).setDragSource({.image = folderIcon, .run = services.runDrag});
//
//     platform::addDropTarget(TreeView1->viewport(), this, {
//         .over = [this](QWidget *source, QPoint pos) { return TreeView1DragOver(TreeView1, source, pos); },
//         .drop = [this](QWidget *source, QPoint pos) { TreeView1DragDrop(TreeView1, source, pos); },
//     });
//
// Positions are in the coordinates of the target given; for an item view, pass its viewport so
// positions suit indexAt. The callbacks run inside the handler guard. `leave` (optional) is
// called when the pointer leaves the target or the drag ends there, so a target can remove a
// drop highlight.

#include "platform/widgets/after_mouse_view.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QPoint>
#include <QWidget>

#include <functional>

class QDrag;
class QMimeData;

namespace platform {

// Runs a drag that has begun and gives the action its drop took. execDrag is the platform's; a
// test's runner plays the platform's part, delivering drag events that carry the drag's own data.
using DragRunner = std::function<Qt::DropAction(QDrag *drag, Qt::DropActions actions)>;
Qt::DropAction execDrag(QDrag *drag, Qt::DropActions actions);

struct DragSource {
    // Beside the pointer, unless the first item dragged has an icon of its own.
    QIcon image = {};
    DragRunner run = execDrag;
    // Whether the drag carries the model's data of the items, or nothing but its source.
    bool offersItems = true;
};

struct DropTarget {
    std::function<bool(QWidget *source, QPoint pos)> over;
    std::function<void(QWidget *source, QPoint pos)> drop;
    std::function<void()> leave = {};
};

// Makes `target` a drop target while both it and `context` live.
void addDropTarget(QWidget *target, QObject *context, DropTarget handlers);

namespace detail {
// Runs the drag of `source` carrying `items` (none, or taken), then the drop it ended in.
void runDrag(QWidget *source, QMimeData *items, const QIcon &image, const DragRunner &run);
} // namespace detail

// An item view whose drags, once setDragSource has enabled them, go to the targets above.
template <typename View>
class DragView : public AfterMouseView<View> {
public:
    using AfterMouseView<View>::AfterMouseView;

    void setDragSource(DragSource source)
    {
        m_source = std::move(source);
        this->setDragEnabled(true);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_leftPress = event->button() == Qt::LeftButton;
        AfterMouseView<View>::mousePressEvent(event);
    }

    void startDrag(Qt::DropActions) override
    {
        if (!m_leftPress)
            return;
        QModelIndexList dragged;
        for (const QModelIndex &index : this->selectedIndexes()) {
            if (this->model()->flags(index) & Qt::ItemIsDragEnabled)
                dragged.append(index);
        }
        if (dragged.isEmpty())
            return;
        QMimeData *items = nullptr;
        if (m_source.offersItems && !(items = this->model()->mimeData(dragged)))
            return;
        const QIcon own = dragged.first().data(Qt::DecorationRole).template value<QIcon>();
        detail::runDrag(this, items, own.isNull() ? m_source.image : own, m_source.run);
    }

private:
    DragSource m_source;
    bool m_leftPress = false;
};

// The DragView that `view` was made as.
template <typename View>
DragView<View> &dragView(View *view)
{
    auto *made = dynamic_cast<DragView<View> *>(view);
    Q_ASSERT(made);
    return *made;
}

} // namespace platform
