#include "platform/widgets/control_drag.h"

#include "platform/widgets/guard.h"

#include <QApplication>
#include <QDrag>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace platform {

namespace {

struct Registration {
    QPointer<QObject> context;
    DropTarget handlers;
};

std::function<void(QWidget *, QMimeData *)> &systemDragForTesting()
{
    static std::function<void(QWidget *, QMimeData *)> start;
    return start;
}

void startSystemDrag(QWidget *source, QMimeData *data)
{
    if (systemDragForTesting()) {
        systemDragForTesting()(source, data);
        return;
    }
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
    drag->deleteLater();
}

// Watches the application's input while a drag is armed or running.
class DragManager : public QObject {
public:
    QHash<QWidget *, Registration> targets;
    QHash<QWidget *, std::function<QMimeData *()>> dragOuts;

    void arm(QWidget *source, QPoint pressPos)
    {
        end();
        m_source = source;
        m_pressPos = pressPos;
        qApp->installEventFilter(this);
    }

    bool dragging() const { return m_dragging && m_source; }
    QWidget *source() const { return m_source; }

    void end()
    {
        if (!m_source && !m_dragging)
            return;
        leaveTarget();
        qApp->removeEventFilter(this);
        if (m_dragging)
            QApplication::restoreOverrideCursor();
        m_dragging = false;
        m_source = nullptr;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
            return mouseMove(static_cast<QMouseEvent *>(event));
        case QEvent::MouseButtonRelease:
            return mouseRelease(static_cast<QMouseEvent *>(event));
        case QEvent::KeyPress:
            if (m_dragging && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                end();
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Another press ends a drag that never began; during a drag it is swallowed.
            if (m_dragging)
                return true;
            end();
            return false;
        default:
            return false;
        }
    }

private:
    bool mouseMove(QMouseEvent *event)
    {
        if (!m_source) {
            end();
            return false;
        }
        if (!(event->buttons() & Qt::LeftButton)) {
            end();
            return false;
        }
        const QPoint global = event->globalPosition().toPoint();
        if (!m_dragging) {
            if ((global - m_pressPos).manhattanLength() < QApplication::startDragDistance())
                return false;
            m_dragging = true;
            QApplication::setOverrideCursor(Qt::ForbiddenCursor);
        }
        if (leavesWindow(global))
            return true;
        const bool accepted = track(global);
        QApplication::changeOverrideCursor(accepted ? Qt::ArrowCursor : Qt::ForbiddenCursor);
        return true;
    }

    bool mouseRelease(QMouseEvent *event)
    {
        if (event->button() != Qt::LeftButton)
            return m_dragging;
        if (!m_dragging) {
            end();
            return false;
        }
        const QPoint global = event->globalPosition().toPoint();
        QWidget *source = m_source;
        const bool accepted = track(global);
        QWidget *target = m_target;
        end();
        if (accepted && target && source) {
            if (Registration *r = registration(target))
                runGuarded([&] { r->handlers.drop(source, target->mapFromGlobal(global)); });
        }
        return true;
    }

    // Hands a drag that has left its source's window to the system, when the source allows it.
    bool leavesWindow(QPoint global)
    {
        QWidget *source = m_source;
        const auto dragOut = dragOuts.constFind(source);
        if (dragOut == dragOuts.constEnd() || source->window()->frameGeometry().contains(global))
            return false;
        const std::function<QMimeData *()> data = *dragOut;
        end();
        runGuarded([&] { startSystemDrag(source, data()); });
        return true;
    }

    Registration *registration(QWidget *target)
    {
        auto it = targets.find(target);
        if (it == targets.end() || !it->context)
            return nullptr;
        return &it.value();
    }

    // Finds the target under `global` and asks it; remembers an accepting one.
    bool track(QPoint global)
    {
        QWidget *target = QApplication::widgetAt(global);
        while (target && !registration(target))
            target = target->parentWidget();
        bool accepted = false;
        if (target) {
            Registration *r = registration(target);
            QWidget *source = m_source;
            runGuarded([&] { accepted = r->handlers.over(source, target->mapFromGlobal(global)); });
        }
        if (!accepted)
            target = nullptr;
        if (target != m_target)
            leaveTarget();
        m_target = target;
        return accepted;
    }

    void leaveTarget()
    {
        QWidget *previous = m_target;
        m_target = nullptr;
        if (!previous)
            return;
        if (Registration *r = registration(previous); r && r->handlers.leave)
            runGuarded([&] { r->handlers.leave(); });
    }

    QPointer<QWidget> m_source;
    QPointer<QWidget> m_target;
    QPoint m_pressPos;
    bool m_dragging = false;
};

DragManager &manager()
{
    static auto *instance = new DragManager;
    return *instance;
}

} // namespace

void addDropTarget(QWidget *target, QObject *context, DropTarget handlers)
{
    manager().targets.insert(target, {context, std::move(handlers)});
    QObject::connect(target, &QObject::destroyed, [target] { manager().targets.remove(target); });
}

void beginDrag(QWidget *source, QPoint pressPos)
{
    manager().arm(source, pressPos);
}

bool isDragging()
{
    return manager().dragging();
}

QWidget *dragSource()
{
    return manager().dragging() ? manager().source() : nullptr;
}

void cancelDrag()
{
    manager().end();
}

void allowDragOut(QWidget *source, std::function<QMimeData *()> data)
{
    manager().dragOuts.insert(source, std::move(data));
    QObject::connect(source, &QObject::destroyed, [source] { manager().dragOuts.remove(source); });
}

void setSystemDragForTesting(std::function<void(QWidget *source, QMimeData *data)> start)
{
    systemDragForTesting() = std::move(start);
}

} // namespace platform
