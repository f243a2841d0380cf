#pragma once

// The handler guard: every event handler of a window runs inside it. An exception that escapes
// a handler must not cross Qt's own frames, so the guard catches it, shows its text followed by
// "." in the error box (titled with the application name, stop icon, OK) and the program goes on.
//
// Connecting a signal to a handler (extra signal arguments are dropped from the end, so
// clicked(bool) reaches a handler without arguments):
//
//     platform::connectGuarded(AddButton, &QPushButton::clicked, this, &TMainForm::AddButtonClick);
//     platform::connectGuarded(TreeView1, &QTreeWidget::itemExpanded, this,
//                              [this](QTreeWidgetItem *node) { TreeView1Expanding(node); });
//
// Routing an event of a control to a handler, before the control sees it. The event arrives
// marked ignored; a handler that calls event->accept() keeps it from the control, otherwise
// the control handles it as usual:
//
//     platform::hookEvent<QMouseEvent>(ListBox1->viewport(), QEvent::MouseButtonRelease, this,
//                                      [this](QMouseEvent *e) { ListBox1MouseUp(e); });
//
// A callable for any other API that takes one: platform::guarded(this, [this] { ... }).
// The error box is one of the boxes of the receiver's or the context's window (messageBoxesOf in
// message_box.h). Application (platform/widgets/application.h) is the last-resort net for the
// same box.

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace platform {

// Runs `body`; an exception escaping it is shown in the error box of the window `context` belongs
// to and goes no further. Without a context (null), the box is the window's that it would stand
// above.
void runGuarded(const QObject *context, const std::function<void()> &body);

// The error box's text for an exception: its message followed by ".".
QString errorBoxText(const std::exception_ptr &error);

namespace detail {

template <typename F, typename Tuple, typename Seq>
struct PrefixInvocable;
template <typename F, typename Tuple, std::size_t... I>
struct PrefixInvocable<F, Tuple, std::index_sequence<I...>>
    : std::is_invocable<F, std::tuple_element_t<I, Tuple>...> {};

// Calls `f` with the longest leading part of `args` that it accepts.
template <std::size_t N, typename F, typename Tuple>
void invokeLongestPrefix(F &&f, Tuple &&args)
{
    using T = std::remove_reference_t<Tuple>;
    if constexpr (PrefixInvocable<F, T, std::make_index_sequence<N>>::value) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            std::invoke(std::forward<F>(f), std::get<I>(std::forward<Tuple>(args))...);
        }(std::make_index_sequence<N>{});
    } else {
        static_assert(N > 0, "the handler takes none of the signal's arguments");
        if constexpr (N > 0)
            invokeLongestPrefix<N - 1>(std::forward<F>(f), std::forward<Tuple>(args));
    }
}

template <typename F, typename... A>
void invokeWithPrefix(F &&f, A &&...args)
{
    invokeLongestPrefix<sizeof...(A)>(std::forward<F>(f), std::forward_as_tuple(std::forward<A>(args)...));
}

// Filters one event type of one object into a handler; lives as a child of the object.
class EventHook : public QObject {
public:
    EventHook(QObject *target, QEvent::Type type, QObject *context, std::function<void(QEvent *)> handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QEvent::Type m_type;
    QPointer<QObject> m_context;
    std::function<void(QEvent *)> m_handler;
};

} // namespace detail

// Wraps `f` so that a call runs it inside the guard of `context`, with as many of the call's
// arguments as `f` takes.
template <typename F>
auto guarded(const QObject *context, F f)
{
    return [context, f = std::move(f)](auto &&...args) {
        runGuarded(context, [&] { detail::invokeWithPrefix(f, args...); });
    };
}

// QObject::connect through the guard. `slot` is a member function of `receiver` or any callable;
// the connection ends with `receiver`.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, Receiver *receiver, Slot slot)
{
    return QObject::connect(sender, signal, receiver, [receiver, slot](auto &&...args) {
        runGuarded(receiver, [&] {
            if constexpr (std::is_member_function_pointer_v<Slot>)
                detail::invokeWithPrefix(slot, receiver, args...);
            else
                detail::invokeWithPrefix(slot, args...);
        });
    });
}

// Calls `handler` with each event of `type` that reaches `target`, before the target sees it,
// inside the guard, while `context` lives. The handler accepts the event to keep it from the
// target.
template <typename E = QEvent, typename H>
void hookEvent(QObject *target, QEvent::Type type, QObject *context, H handler)
{
    new detail::EventHook(target, type, context,
                          [handler = std::move(handler)](QEvent *e) { handler(static_cast<E *>(e)); });
}

} // namespace platform
