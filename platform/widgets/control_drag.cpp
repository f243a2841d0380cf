#include "platform/widgets/control_drag.h"

#include "platform/widgets/guard.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHash>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <utility>

namespace platform {

namespace {

const QString SourceType = QStringLiteral("application/x-control-drag");

// What names a source control in the private type: its address, meaningful in this process only.
QByteArray sourceId(const QObject *source)
{
    return QByteArray::number(quintptr(source), 16);
}

// The arrow pointer, as the drag's cursor over a target that accepts. A drag cursor's hot spot
// is the middle of its picture, so the tip is drawn there.
QPixmap makeArrowPointer()
{
    QPixmap pixmap(32, 44);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(16.5, 22.5);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygonF({{0, 0}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {11, 11}}));
    return pixmap;
}

struct State {
    // The drag running, and the drop it ended in, carried out once it has returned.
    QPointer<QDrag> running;
    std::function<void()> drop;
    QHash<QWidget *, std::function<QMimeData *()>> dragOuts;
    std::function<Qt::DropAction(QDrag *, Qt::DropActions)> execForTesting;
    QPixmap arrow = makeArrowPointer();
};

State &state()
{
    static auto *instance = new State;
    return *instance;
}

// Shows the arrow over an accepting target and the toolkit's pointers elsewhere.
void showAccepted(bool accepted)
{
    if (QDrag *drag = state().running)
        drag->setDragCursor(accepted ? state().arrow : QPixmap(), Qt::CopyAction);
}

// The control of `target`'s window that a drag event comes from, or none for a drag that is not
// one of ours: another program's (which names no source), or a drag of a widget's own.
QWidget *sourceOf(const QDropEvent *event, const QWidget *target)
{
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasFormat(SourceType))
        return nullptr;
    QObject *source = event->source();
    const State &s = state();
    // A drag the test hook runs has no platform drag behind it to name the source.
    if (!source && s.execForTesting && s.running && data == s.running->mimeData())
        source = s.running->source();
    auto *widget = qobject_cast<QWidget *>(source);
    if (!widget || widget->window() != target->window() || data->data(SourceType) != sourceId(widget))
        return nullptr;
    return widget;
}

// Turns the drag events of one target into its handlers.
class DropFilter : public QObject {
public:
    DropFilter(QWidget *target, DropTarget handlers) : QObject(target), m_target(target), m_handlers(std::move(handlers))
    {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            move(static_cast<QDragMoveEvent *>(event));
            return true;
        case QEvent::DragLeave:
            leave();
            return true;
        case QEvent::Drop:
            drop(static_cast<QDropEvent *>(event));
            return true;
        default:
            return false;
        }
    }

private:
    void move(QDragMoveEvent *event)
    {
        QWidget *source = sourceOf(event, m_target);
        if (!source) {
            event->ignore();
            return;
        }
        const bool accepted = over(source, event->position().toPoint());
        showAccepted(accepted);
        // Refusing the entry would keep the moves that follow from this target, and further on
        // in it the answer may change.
        if (accepted || event->type() == QEvent::DragEnter)
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void drop(QDropEvent *event)
    {
        QWidget *source = sourceOf(event, m_target);
        const QPoint pos = event->position().toPoint();
        const bool accepted = source && over(source, pos);
        leave();
        if (!accepted) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        state().drop = [target = m_target, source = QPointer<QWidget>(source), drop = m_handlers.drop, pos] {
            if (target && source)
                drop(source, pos);
        };
    }

    bool over(QWidget *source, QPoint pos)
    {
        bool accepted = false;
        runGuarded(m_target, [&] { accepted = m_handlers.over(source, pos); });
        return accepted;
    }

    void leave()
    {
        showAccepted(false);
        if (m_handlers.leave)
            runGuarded(m_target, m_handlers.leave);
    }

    QPointer<QWidget> m_target;
    DropTarget m_handlers;
};

// Runs the drag of `source`, then the drop it ended in.
void runDrag(QWidget *source)
{
    State &s = state();
    const auto dragOut = s.dragOuts.constFind(source);
    QMimeData *data = dragOut != s.dragOuts.constEnd() ? (*dragOut)() : new QMimeData;
    data->setData(SourceType, sourceId(source));
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    s.running = drag;
    s.drop = {};
    if (s.execForTesting) {
        s.execForTesting(drag, Qt::CopyAction);
        drag->deleteLater();
    } else {
        drag->exec(Qt::CopyAction); // deletes the drag once it has ended
    }
    s.running = nullptr;
    if (const std::function<void()> drop = std::exchange(s.drop, {}))
        runGuarded(source, drop);
}

// Watches the application's mouse while a drag is armed, and begins it past the drag distance.
// The release that ended a drag is the drag's, not a click of the control under it.
class DragStarter : public QObject {
public:
    void arm(QWidget *source, QPoint pressPos)
    {
        m_source = source;
        m_pressPos = pressPos;
        m_dragEnded = false;
        qApp->installEventFilter(this);
    }

    void disarm()
    {
        m_source = nullptr;
        m_dragEnded = false;
        qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
            return !m_dragEnded && mouseMove(watched, static_cast<QMouseEvent *>(event));
        case QEvent::MouseButtonRelease: {
            // The window itself still sees it, so that it knows the button is up.
            const bool dragEnded = m_dragEnded;
            if (dragEnded && !watched->isWidgetType())
                return false;
            disarm();
            return dragEnded;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            disarm();
            return false;
        default:
            return false;
        }
    }

private:
    bool mouseMove(const QObject *watched, const QMouseEvent *move)
    {
        if (!m_source || !(move->buttons() & Qt::LeftButton)) {
            disarm();
            return false;
        }
        // The controls do not see the moves of an armed drag: an item view would begin to
        // select by dragging, and stay so, as the release that ends the drag is not theirs.
        if ((move->globalPosition().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return watched->isWidgetType();
        QWidget *source = m_source;
        m_source = nullptr;
        m_dragEnded = true;
        runGuarded(source, [source] { runDrag(source); });
        return true;
    }

    QPointer<QWidget> m_source;
    QPoint m_pressPos;
    bool m_dragEnded = false;
};

DragStarter &starter()
{
    static auto *instance = new DragStarter;
    return *instance;
}

} // namespace

void addDropTarget(QWidget *target, QObject *context, DropTarget handlers)
{
    auto *filter = new DropFilter(target, std::move(handlers));
    QObject::connect(context, &QObject::destroyed, filter, [filter] { delete filter; });
}

void beginDrag(QWidget *source, QPoint pressPos)
{
    starter().arm(source, pressPos);
}

void allowDragOut(QWidget *source, std::function<QMimeData *()> data)
{
    state().dragOuts.insert(source, std::move(data));
    QObject::connect(source, &QObject::destroyed, [source] { state().dragOuts.remove(source); });
}

void setDragExecForTesting(std::function<Qt::DropAction(QDrag *drag, Qt::DropActions actions)> exec)
{
    state().execForTesting = std::move(exec);
}

} // namespace platform
