#pragma once

// Dragging between controls of one window. A source control arms a drag when its left button
// goes down; the drag begins once the pointer has moved past the toolkit's drag distance with
// the button held, so a plain click stays a click. While it runs, each drop target under the
// pointer is asked whether it accepts a drag from that source: the pointer is the arrow over a
// target that accepts and the no-drop pointer elsewhere. Releasing the button over an accepting
// target drops there; releasing elsewhere or pressing Escape ends the drag with no drop. The
// mouse moves and the release of a running drag go to the drag, not to the controls under it.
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
// leaves an accepting target or the drag ends, so a target can remove a drop highlight.

#include <QPoint>
#include <QWidget>

#include <functional>

class QMimeData;

namespace platform {

struct DropTarget {
    std::function<bool(QWidget *source, QPoint pos)> over;
    std::function<void(QWidget *source, QPoint pos)> drop;
    std::function<void()> leave = {};
};

// Makes `target` (and the widgets inside it) a drop target while both it and `context` live.
void addDropTarget(QWidget *target, QObject *context, DropTarget handlers);

// Arms a drag of `source` pressed at the global point `pressPos`. Replaces an armed drag that
// has not begun.
void beginDrag(QWidget *source, QPoint pressPos);

// Whether a drag is running (armed and past the drag distance), and its source.
bool isDragging();
QWidget *dragSource();

// Ends an armed or running drag without a drop.
void cancelDrag();

// Lets a running drag of `source` leave the window for other programs: once the pointer leaves
// the source's window, the drag between controls ends and the system's drag begins, offering to
// copy what `data` gives (the drag owns it). Inside the window the drag stays between controls.
void allowDragOut(QWidget *source, std::function<QMimeData *()> data);

// While set, `start` runs in place of the system's drag and owns the data it gets.
void setSystemDragForTesting(std::function<void(QWidget *source, QMimeData *data)> start);

} // namespace platform
