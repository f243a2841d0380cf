#include "platform/widgets/control_drag.h"

#include "platform/widgets/guard.h"

#include <QDrag>
#include <QDropEvent>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyle>

#include <memory>
#include <utility>

namespace platform {

namespace {

// Each drag also carries a private type naming its source control, so that a drag with nothing
// for other programs still has data, which they refuse.
const QString SourceType = QStringLiteral("application/x-control-drag");

// The source control's name in the private type: its address, meaningful in this process only.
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

// One drag, from its beginning until the drop it ended in has run.
struct DragSession {
    QPointer<QWidget> source;
    QPointer<QDrag> drag;
    QPixmap arrow = makeArrowPointer();
    std::function<void()> drop; // the drop the drag ended in, run once the drag has returned
};

// The data of a drag this process began. Another program's drag, or a copy of this one's data,
// arrives as other data and names no source.
class ControlDragData : public QMimeData {
public:
    explicit ControlDragData(std::shared_ptr<DragSession> of) : session(std::move(of)) {}
    const std::shared_ptr<DragSession> session;
};

// Shows the arrow over an accepting target and the toolkit's pointers elsewhere.
void showAccepted(DragSession &session, bool accepted)
{
    if (session.drag)
        session.drag->setDragCursor(accepted ? session.arrow : QPixmap(), Qt::CopyAction);
}

// The drag of a control of `target`'s window that a drag event belongs to, or none.
DragSession *sessionOf(const QDropEvent *event, const QWidget *target)
{
    const auto *data = dynamic_cast<const ControlDragData *>(event->mimeData());
    if (!data || !data->session->source || data->session->source->window() != target->window())
        return nullptr;
    return data->session.get();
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
            leave(m_session.lock().get());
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
        DragSession *session = sessionOf(event, m_target);
        if (!session) {
            event->ignore();
            return;
        }
        m_session = static_cast<const ControlDragData *>(event->mimeData())->session;
        const bool accepted = over(session->source, event->position().toPoint());
        showAccepted(*session, accepted);
        // Refusing the entry would keep the moves that follow from this target, and further on
        // in it the answer may change.
        if (accepted || event->type() == QEvent::DragEnter)
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void drop(QDropEvent *event)
    {
        DragSession *session = sessionOf(event, m_target);
        const QPoint pos = event->position().toPoint();
        const bool accepted = session && over(session->source, pos);
        leave(session);
        if (!accepted) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        session->drop = [target = m_target, source = session->source, drop = m_handlers.drop, pos] {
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

    void leave(DragSession *session)
    {
        if (session)
            showAccepted(*session, false);
        if (m_handlers.leave)
            runGuarded(m_target, m_handlers.leave);
    }

    QPointer<QWidget> m_target;
    DropTarget m_handlers;
    std::weak_ptr<DragSession> m_session; // the drag last over the target
};

} // namespace

Qt::DropAction execDrag(QDrag *drag, Qt::DropActions actions)
{
    return drag->exec(actions);
}

void addDropTarget(QWidget *target, QObject *context, DropTarget handlers)
{
    auto *filter = new DropFilter(target, std::move(handlers));
    QObject::connect(context, &QObject::destroyed, filter, [filter] { delete filter; });
}

void detail::runDrag(QWidget *source, QMimeData *items, const QIcon &image, const DragRunner &run)
{
    const QPointer<QWidget> guard(source);
    runGuarded(source, [&] {
        auto session = std::make_shared<DragSession>();
        session->source = source;
        auto *data = new ControlDragData(session);
        if (items) {
            for (const QString &format : items->formats())
                data->setData(format, items->data(format));
            delete items;
        }
        data->setData(SourceType, sourceId(source));
        auto *drag = new QDrag(source);
        session->drag = drag;
        drag->setMimeData(data);
        if (!image.isNull()) {
            const int size = source->style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, source);
            drag->setPixmap(image.pixmap(QSize(size, size), source->devicePixelRatioF()));
        }
        run(drag, Qt::CopyAction);
        if (session->drag)
            session->drag->deleteLater(); // the platform's drag does so too
        if (const std::function<void()> drop = std::exchange(session->drop, {}); drop && guard)
            runGuarded(source, drop);
    });
}

} // namespace platform
