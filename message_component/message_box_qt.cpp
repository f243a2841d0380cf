// The box on Linux: Qt's, on the host's widget thread when the host has a Qt widget application,
// else in a widget application of the component's own for the time of the call.

#include "message_component/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <mutex>
#include <new>

namespace {

com::HRESULT showHere(const MessageText &message)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("MessageComponent"),
                    QString::fromUtf16(message.shown.data(), qsizetype(message.shown.size())), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    if (!message.note.empty())
        box.setInformativeText(QString::fromUtf16(message.note.data(), qsizetype(message.note.size())));
    box.exec();
    return PCOM_S_OK;
}

// A host without any Qt application: one of the component's own while the box is open. Without a
// display to connect to, Qt would end the whole host process, so then there is no box.
com::HRESULT showInOwnApplication(const MessageText &message)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return PCOM_E_UNEXPECTED;
    static std::mutex oneAtATime;
    const std::lock_guard lock(oneAtATime);
    if (QCoreApplication::instance())
        return PCOM_E_UNEXPECTED; // the host made one meanwhile, on another thread
    static int argc = 1;
    static char name[] = "MessageComponent";
    static char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    return showHere(message);
}

} // namespace

com::HRESULT showMessageBox(const MessageText &message)
{
    QCoreApplication *instance = QCoreApplication::instance();
    if (!instance)
        return showInOwnApplication(message);
    if (!qobject_cast<QApplication *>(instance))
        return PCOM_E_UNEXPECTED; // a host whose Qt application has no widgets can show no box
    if (QThread::currentThread() == instance->thread())
        return showHere(message);
    // Widgets live on the application's thread only: the box opens there and this thread waits
    // (so the widget thread must not be waiting for this one).
    com::HRESULT result = PCOM_E_FAIL;
    QMetaObject::invokeMethod(instance, [&] {
        try {
            result = showHere(message);
        } catch (const std::bad_alloc &) {
            result = PCOM_E_OUTOFMEMORY;
        } catch (...) {
        }
    }, Qt::BlockingQueuedConnection);
    return result;
}
