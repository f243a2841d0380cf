#pragma once

#include <QApplication>

namespace platform {

// The programs' application object. Handlers run inside the guard (platform/widgets/guard.h);
// this is the last-resort net: an exception that still escapes an event is shown in the error
// box, and the program goes on.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace platform
