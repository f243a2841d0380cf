#include "platform/widgets/guard.h"

#include "platform/widgets/message_box.h"

namespace platform {

QString errorBoxText(const std::exception_ptr &error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    return text + u'.';
}

void runGuarded(const QObject *context, const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        messageBoxesOf(context).showErrorBox(errorBoxText(std::current_exception()));
    }
}

namespace detail {

EventHook::EventHook(QObject *target, QEvent::Type type, QObject *context,
                     std::function<void(QEvent *)> handler)
    : QObject(target), m_type(type), m_context(context), m_handler(std::move(handler))
{
    target->installEventFilter(this);
}

bool EventHook::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != m_type || !m_context)
        return false;
    // The handler sees the event ignored and accepts it to consume it. An event it leaves goes
    // on to the control marked accepted again, as the control would have received it, so that
    // an ignored mouse event does not travel on to the parent widgets.
    event->ignore();
    runGuarded(m_context, [&] { m_handler(event); });
    const bool consumed = event->isAccepted();
    event->accept();
    return consumed;
}

} // namespace detail

} // namespace platform
