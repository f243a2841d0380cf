#pragma once

// Dragging between controls of one window, over the toolkit's drag and drop. A source control
// arms a drag when its left button goes down; the drag begins once the pointer has moved past
// the toolkit's drag distance with the button held, so a plain click stays a click. While it
// runs, each drop target under the pointer is asked whether it accepts a drag from that source:
// the pointer is the arrow over a target that accepts and the no-drop pointer elsewhere.
// Releasing the button over an accepting target drops there, once the drag has ended; releasing
// elsewhere or pressing Escape ends the drag with no drop.
//
// The drag carries a private type naming its source control. A target takes only a drag whose
// source is a control of its own window, so the same type offered by another program is refused.
//
// Target side (positions are in the coordinates of the widget given; for an item view, pass
// its viewport so positions suit indexAt):
//
//     platform::addDropTarget(ListBox1->viewport(), this, {
//         .over = [this](QWidget *source, QPoint pos) { return ListBox1DragOver(ListBox1, source, pos); },
//         .drop = [this](QWidget *source, QPoint pos) { ListBox1DragDrop(ListBox1, source, pos); },
//     });
//
// Source side, from the control's left-button press (see platform::hookEvent in guard.h):
//
//     platform::beginDrag(ListBox1, event->globalPosition().toPoint());
//
// The callbacks run inside the handler guard. `leave` (optional) is called when the pointer
// leaves the target or the drag ends there, so a target can remove a drop highlight.

#include <QPoint>
#include <QWidget>

#include <functional>

class QDrag;
class QMimeData;

namespace platform {

struct DropTarget {
    std::function<bool(QWidget *source, QPoint pos)> over;
    std::function<void(QWidget *source, QPoint pos)> drop;
    std::function<void()> leave = {};
};

// Makes `target` a drop target while both it and `context` live.
void addDropTarget(QWidget *target, QObject *context, DropTarget handlers);

// Arms a drag of `source` pressed at the global point `pressPos`. Replaces an armed drag that
// has not begun.
void beginDrag(QWidget *source, QPoint pressPos);

// Lets a drag of `source` leave the window for other programs, offering to copy what `data`
// gives (the drag owns it) besides the private type.
void allowDragOut(QWidget *source, std::function<QMimeData *()> data);

// While set, `exec` runs each drag that begins in place of the platform's drag and returns the
// action its drop took (or Qt::IgnoreAction). Drag events delivered meanwhile with the drag's
// own data name its source, as the platform's drag does.
void setDragExecForTesting(std::function<Qt::DropAction(QDrag *drag, Qt::DropActions actions)> exec);

} // namespace platform
