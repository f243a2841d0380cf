#pragma once

// Routing an event of a control to a handler that runs once the control has handled it, for
// handlers that read what the event left behind: the node a press selected, the selection a
// click made. The control receives a copy of the event first, through the application as usual;
// the handler then gets the original.
//
//     platform::hookEventAfter<QMouseEvent>(TreeView1->viewport(), QEvent::MouseButtonPress, this,
//                                           [this](QMouseEvent *e) { TreeView1MouseDown(e); });

#include "platform/widgets/guard.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

#include <memory>

namespace platform {

template <typename E, typename H>
void hookEventAfter(QObject *target, QEvent::Type type, QObject *context, H handler)
{
    auto forwarding = std::make_shared<bool>(false);
    hookEvent<E>(target, type, context, [target, forwarding, handler = std::move(handler)](E *event) {
        if (*forwarding)
            return; // the copy: the control handles it
        event->accept();
        const std::unique_ptr<E> copy(event->clone());
        {
            const QScopedValueRollback<bool> inside(*forwarding, true);
            QCoreApplication::sendEvent(target, copy.get());
        }
        handler(event);
    });
}

} // namespace platform
