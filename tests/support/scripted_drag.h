#pragma once

#include "platform/widgets/control_drag.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class QDrag;
class QMimeData;
class QWindow;

namespace testsupport {

// Plays the platform's part in a drag that has begun: moves it over chosen points and drops it,
// by handing the window the drag events the platform would, so the window's own delivery finds
// the widget under each point. Points are in the coordinates of the widget given.
class ScriptedDrag {
public:
    explicit ScriptedDrag(QDrag *drag) : m_drag(drag) {}
    ~ScriptedDrag() { leaveWindow(); }
    ScriptedDrag(const ScriptedDrag &) = delete;
    ScriptedDrag &operator=(const ScriptedDrag &) = delete;

    QDrag *drag() const { return m_drag; }
    // Moves the pointer to `pos` over `widget`; whether what is there accepts the drag.
    bool moveTo(QWidget *widget, QPoint pos);
    // Moves the pointer out of the window, to another program.
    void leaveWindow();
    // Releases the button: drops where the last move was accepted; elsewhere the drag ends with
    // no drop. Gives the action the drop took. Outside the window, `outside` is the other
    // program's answer.
    Qt::DropAction release(Qt::DropAction outside = Qt::IgnoreAction);
    // What release gave: the action the drag ends with.
    Qt::DropAction result() const { return m_result; }
    // Escape: the drag ends with no drop.
    void cancel() { leaveWindow(); }
    // Offers `data` in place of the drag's own from here on, as another program's drag would.
    void offer(const QMimeData *data) { m_data = data; }

private:
    const QMimeData *data() const;

    QDrag *m_drag;
    const QMimeData *m_data = nullptr;
    QWindow *m_window = nullptr; // the window the pointer is over
    QPoint m_pos;                // where, in its coordinates
    bool m_accepted = false;
    Qt::DropAction m_action = Qt::IgnoreAction;
    Qt::DropAction m_result = Qt::IgnoreAction;
};

// Plays the platform's part in the drags of the windows whose services run drags by runner().
class DragScripts {
public:
    platform::DragRunner runner();

    // Presses `button` over `widget` at `pos` and moves the pointer a little and then past the
    // drag distance with it held, as a user starts a drag. A drag that begins runs `script`, the
    // button held and the drag over `widget` where it began, and takes the release; otherwise
    // the button is released there. Gives whether a drag began.
    bool dragFrom(QWidget *widget, QPoint pos, const std::function<void(ScriptedDrag &)> &script,
                  Qt::MouseButton button = Qt::LeftButton);

private:
    // The drag dragFrom plays, while it is under way.
    std::function<Qt::DropAction(QDrag *)> m_play;
};

} // namespace testsupport
