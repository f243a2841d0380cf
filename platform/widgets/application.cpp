/*
 * Wraps event delivery so that an escaping exception ends here instead of unwinding through Qt's
 * event loop.
 */
#include "platform/widgets/application.h"

#include "platform/widgets/guard.h"
#include "platform/widgets/message_box.h"

namespace platform {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        messageBoxesOf(receiver).showErrorBox(errorBoxText(std::current_exception()));
        // The event counts as not handled.
        return false;
    }
}

} // namespace platform
