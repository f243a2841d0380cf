/*
 * Steps a bounded position up or down from mouse, keyboard or timer. All three go through press,
 * which is the one place that moves the position by a step and emits the signal. A mouse press
 * records the arrow in m_held and starts the timer; repeat then presses that arrow again on each
 * tick until the button is released or the hold is found to be over. m_held also decides which
 * arrow is painted sunken, so each change to it is followed by update().
 */
#include "brindle/widgets/up_down.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>

namespace brindle {

namespace {

// The usual delay before a held arrow repeats, then the repeat rate.
constexpr int RepeatDelayMs = 400;
constexpr int RepeatIntervalMs = 60;

} // namespace

UpDown::UpDown(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_repeatTimer.setSingleShot(false);
    connect(&m_repeatTimer, &QTimer::timeout, this, &UpDown::repeat);
}

void UpDown::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum is raised to it, so setRange(5, 3) gives the range 5 to 5.
    // std::clamp below requires bounds in that order.
    m_maximum = std::max(minimum, maximum);
    m_position = std::clamp(m_position, m_minimum, m_maximum);
}

void UpDown::press(Button button)
{
    const int next = button == Button::Up ? m_position + 1 : m_position - 1;
    if (next < m_minimum || next > m_maximum)
        return;
    // Stored before the signal goes out, so a slot that reads position() gets the new value.
    m_position = next;
    emit clicked(button);
}

QRect UpDown::buttonRect(Button button) const
{
    // The lower arrow takes the spare pixel of an odd height: 25 splits into 12 and 13.
    const int half = height() / 2;
    return button == Button::Up ? QRect(0, 0, width(), half)
                                : QRect(0, half, width(), height() - half);
}

QSize UpDown::sizeHint() const
{
    return QSize(16, 24);
}

void UpDown::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (const Button button : {Button::Up, Button::Down}) {
        QStyleOptionButton panel;
        panel.initFrom(this);
        panel.rect = buttonRect(button);
        // Focus is removed from the single buttons because one rectangle around both shows it
        // further down.
        panel.state &= ~QStyle::State_HasFocus;
        // An empty m_held equals neither button, so both are then drawn raised.
        panel.state |= m_held == button ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &panel, &painter, this);

        QStyleOption arrow(panel);
        arrow.rect = panel.rect.adjusted(3, 2, -3, -2);
        // The arrow shifts with its sunken button so that it appears pressed in.
        if (m_held == button)
            arrow.rect.translate(1, 1);
        style()->drawPrimitive(button == Button::Up ? QStyle::PE_IndicatorArrowUp
                                                    : QStyle::PE_IndicatorArrowDown,
                               &arrow, &painter, this);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void UpDown::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // A point outside the upper half counts as the lower arrow, so m_held is set after every left
    // press.
    m_held = buttonRect(Button::Up).contains(pos) ? Button::Up : Button::Down;
    update();
    // Started before press, because a slot of the signal may run its own event loop, such as a box
    // does. The timer must already be ticking there for repeat to notice that the hold has ended.
    m_repeatTimer.start(RepeatDelayMs);
    press(*m_held);
}

void UpDown::mouseReleaseEvent(QMouseEvent *event)
{
    // repeat may have ended the hold already, in which case there is nothing left to undo.
    if (event->button() != Qt::LeftButton || !m_held) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_held.reset();
    m_repeatTimer.stop();
    update();
}

// A held arrow repeats only while the pointer stays over it. A box opened by a press takes the
// button's release, so the repeat also ends once the button is up or this window is inactive.
void UpDown::repeat()
{
    if (!m_held || !(QGuiApplication::mouseButtons() & Qt::LeftButton) || !isActiveWindow()) {
        m_held.reset();
        m_repeatTimer.stop();
        update();
        return;
    }
    // The first tick comes after 400 ms; from then on this sets the pace to 60 ms.
    m_repeatTimer.setInterval(RepeatIntervalMs);
    // Off the arrow the step is skipped but the timer keeps running, so moving the pointer back
    // resumes the repeat.
    if (buttonRect(*m_held).contains(mapFromGlobal(QCursor::pos())))
        press(*m_held);
}

void UpDown::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up: press(Button::Up); break;
    case Qt::Key_Down: press(Button::Down); break;
    // Returns before accept(), leaving other keys to the base class, which lets them travel on to
    // the parent.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

} // namespace brindle
