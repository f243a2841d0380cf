/*
 * Turns a scripted drag into Qt drag events sent straight to top-level windows. dragFrom sends a
 * press and two moves; when the widget answers by starting a drag through runner(), the script
 * held in m_play runs inside the delivery of that mouse event. The script's moveTo, leaveWindow
 * and release share the current window, last position and last answer, so what a release does
 * depends on the move before it.
 */
#include "scripted_drag.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMouseEvent>
#include <QWindow>

#include <utility>

namespace testsupport {

namespace {

constexpr Qt::DropActions Offered = Qt::CopyAction;

void sendButton(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

const QMimeData *ScriptedDrag::data() const
{
    return m_data ? m_data : m_drag->mimeData();
}

bool ScriptedDrag::moveTo(QWidget *widget, QPoint pos)
{
    QWidget *top = widget->window();
    QWindow *window = top->windowHandle();
    const QPoint at = widget->mapTo(top, pos);
    m_pos = at;
    if (window != m_window) {
        // The first position over a window enters it; the ones after move over it.
        leaveWindow();
        m_window = window;
        QDragEnterEvent enter(at, Offered, data(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        m_accepted = enter.isAccepted();
        m_action = enter.dropAction();
        return m_accepted;
    }
    // The platform proposes the answer the last move got.
    QDragMoveEvent move(at, Offered, data(), Qt::LeftButton, Qt::NoModifier);
    // A handler that leaves the event untouched thus keeps the previous answer.
    if (m_accepted) {
        move.setDropAction(m_action);
        move.accept();
    }
    QApplication::sendEvent(window, &move);
    m_accepted = move.isAccepted();
    m_action = m_accepted ? move.dropAction() : Qt::IgnoreAction;
    return m_accepted;
}

void ScriptedDrag::leaveWindow()
{
    if (!m_window)
        return;
    QDragLeaveEvent leave;
    // m_window is cleared before sending, so a second call, or the destructor's, sends nothing.
    QApplication::sendEvent(std::exchange(m_window, nullptr), &leave);
    m_accepted = false;
}

Qt::DropAction ScriptedDrag::release(Qt::DropAction outside)
{
    if (!m_window)
        return m_result = outside;
    // As the platform does, a drop goes only where the last move was accepted.
    if (!m_accepted) {
        leaveWindow();
        return m_result = Qt::IgnoreAction;
    }
    // Uses the position and action of the last moveTo; clearing m_window keeps the destructor from
    // sending a leave after the drop.
    QDropEvent drop(m_pos, Offered, data(), Qt::NoButton, Qt::NoModifier);
    drop.setDropAction(m_action);
    QApplication::sendEvent(std::exchange(m_window, nullptr), &drop);
    return m_result = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

platform::DragRunner DragScripts::runner()
{
    // The runner holds `this`, so it must not outlive this object; with no script set, a drag ends
    // at once with IgnoreAction.
    return [this](QDrag *drag, Qt::DropActions) { return m_play ? m_play(drag) : Qt::IgnoreAction; };
}

bool DragScripts::dragFrom(QWidget *widget, QPoint pos, const std::function<void(ScriptedDrag &)> &script,
                           Qt::MouseButton button)
{
    bool began = false;
    // With a drag distance of 10 this is 11 pixels below `pos`, just past the threshold.
    const QPoint moved = pos + QPoint(0, QApplication::startDragDistance() + 1);
    m_play = [&](QDrag *drag) {
        began = true;
        ScriptedDrag scripted(drag);
        // The drag starts where the pointer is.
        scripted.moveTo(widget, moved);
        script(scripted);
        // Stays IgnoreAction unless the script called release.
        return scripted.result();
    };
    sendButton(widget, QEvent::MouseButtonPress, pos, button, button);
    sendButton(widget, QEvent::MouseMove, pos + QPoint(1, 1), Qt::NoButton, button);
    sendButton(widget, QEvent::MouseMove, moved, Qt::NoButton, button);
    // The script refers to locals of this call, so it must not stay behind.
    m_play = {};
    // The platform's drag takes the release that ends it.
    if (!began)
        sendButton(widget, QEvent::MouseButtonRelease, moved, button, Qt::NoButton);
    return began;
}

} // namespace testsupport
