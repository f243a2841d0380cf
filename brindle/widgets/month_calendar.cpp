/*
 * Draws one month as a grid and turns clicks and keys into changes of a single date held in
 * m_date. The setters hand the change to m_date and pass its result to afterChange, which repaints
 * and signals; mouse and keyboard go through setDay and so take the same path. Painting and hit
 * testing both rest on firstDayIndex, which places day 1 in the grid. Nothing about the layout is
 * stored, so a resize or a new month needs no recalculation step.
 */
#include "brindle/widgets/month_calendar.h"

#include "platform/time/locale_dates.h"

#include <QDate>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace brindle {

MonthCalendar::MonthCalendar(QWidget *parent, QStringList dayNames)
    : QFrame(parent), m_dayNames(std::move(dayNames))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    // Qt fills the widget with the Base colour before paintEvent runs, which is why the painting
    // code never clears the blank cells.
    setAutoFillBackground(true);
}

void MonthCalendar::setCalendarDate(platform::DateTime value)
{
    // If this throws, afterChange is not reached, so a refused date causes neither a repaint nor a
    // signal.
    m_date.setValue(value);
    afterChange(true);
}

void MonthCalendar::setDay(int day)
{
    afterChange(m_date.setDay(day));
}

void MonthCalendar::setYear(int year)
{
    afterChange(m_date.setYear(year));
}

void MonthCalendar::nextMonth()
{
    afterChange(m_date.nextMonth());
}

void MonthCalendar::prevMonth()
{
    afterChange(m_date.prevMonth());
}

void MonthCalendar::nextYear()
{
    afterChange(m_date.nextYear());
}

void MonthCalendar::prevYear()
{
    afterChange(m_date.prevYear());
}

void MonthCalendar::afterChange(bool changed)
{
    if (!changed)
        return;
    // This only schedules the repaint; directly connected slots of the signal run before the new
    // date is on screen.
    update();
    // The parameter hides the signal of the same name, hence the explicit this.
    emit this->changed();
}

// A month that begins on a Sunday gives 7 % 7 = 0, one that begins on a Wednesday gives 3.
int MonthCalendar::firstDayIndex() const
{
    // QDate counts Monday as 1 and Sunday as 7; the grid starts on Sunday.
    return QDate(m_date.year(), m_date.month(), 1).dayOfWeek() % Columns;
}

// Columns and rows share the area equally; rounding spreads the spare pixels over the grid.
QRect MonthCalendar::cellRect(int column, int row) const
{
    const QRect area = contentsRect();
    const int left = area.left() + column * area.width() / Columns;
    // The right edge is worked out as the next column's left edge, so neighbours neither overlap
    // nor leave a gap. In an area 100 wide, column 2 starts at 28 and column 3 at 42, while column
    // 4 starts at 57, making column 3 one pixel wider.
    const int right = area.left() + (column + 1) * area.width() / Columns;
    const int top = area.top() + row * area.height() / Rows;
    const int bottom = area.top() + (row + 1) * area.height() / Rows;
    // QRect includes both corner points, so one is taken off to stop short of the next cell.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect MonthCalendar::dayRect(int day) const
{
    // With day 1 on a Wednesday (index 3), day 5 has index 7: column 0 of row 2, the second week
    // row.
    const int index = firstDayIndex() + day - 1;
    return cellRect(index % Columns, 1 + index / Columns);
}

int MonthCalendar::dayAt(QPoint pos) const
{
    const QRect area = contentsRect();
    // An area without width or height contains no point, so this check also keeps the divisions
    // below from dividing by zero.
    if (!area.contains(pos))
        return 0;
    const int column = (pos.x() - area.left()) * Columns / area.width();
    const int row = (pos.y() - area.top()) * Rows / area.height();
    if (row == 0)
        return 0;
    // The reverse of the sum in dayRect: row 2, column 0 with a first index of 3 gives 7 + 0 - 3 +
    // 1 = 5. Cells before day 1 come out as 0 or less, those after the last day as more than the
    // month has.
    const int day = (row - 1) * Columns + column - firstDayIndex() + 1;
    return day >= 1 && day <= m_date.daysThisMonth() ? day : 0;
}

QSize MonthCalendar::sizeHint() const
{
    return QSize(255, 122);
}

void MonthCalendar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QPalette &pal = palette();

    for (int column = 0; column < Columns; ++column) {
        const QRect cell = cellRect(column, 0);
        painter.fillRect(cell, pal.button());
        painter.setPen(pal.color(QPalette::ButtonText));
        // value() gives an empty string past the end of the list, so too few names leave blank
        // headings.
        painter.drawText(cell, Qt::AlignCenter, m_dayNames.value(column));
    }

    painter.setPen(pal.color(QPalette::Midlight));
    for (int column = 1; column < Columns; ++column)
        painter.drawLine(cellRect(column, 1).topLeft(), cellRect(column, Rows - 1).bottomLeft());
    for (int row = 2; row < Rows; ++row)
        painter.drawLine(cellRect(0, row).topLeft(), cellRect(Columns - 1, row).topRight());

    for (int day = 1; day <= m_date.daysThisMonth(); ++day) {
        const QRect cell = dayRect(day);
        if (day == m_date.day()) {
            // The grid lines run along the cell's left and top pixels; starting one pixel in
            // leaves them visible around the marked day.
            painter.fillRect(cell.adjusted(1, 1, 0, 0), pal.highlight());
            painter.setPen(pal.color(QPalette::HighlightedText));
        } else {
            painter.setPen(pal.color(QPalette::Text));
        }
        painter.drawText(cell, Qt::AlignCenter, QString::number(day));
        if (day == m_date.day() && hasFocus()) {
            painter.setPen(QPen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine));
            painter.drawRect(cell.adjusted(2, 2, -2, -2));
        }
    }

    // QFrame opens its own painter on this widget to draw the frame, and only one may be active at
    // a time.
    painter.end();
    QFrame::paintEvent(event);
}

void MonthCalendar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    // A result of 0 reads as false, so blank and heading cells leave the date alone.
    if (const int day = dayAt(event->position().toPoint()))
        setDay(day);
}

// Keys move only within the shown month, so they never leave the calendar's range.
void MonthCalendar::keyPressEvent(QKeyEvent *event)
{
    // Targets outside the month are passed on unfiltered, such as 0 for Left on day 1 or 36 for
    // Down on day 29; the rules of CalendarDate::setDay decide what becomes of them.
    const int day = m_date.day();
    switch (event->key()) {
    case Qt::Key_Left: setDay(day - 1); break;
    case Qt::Key_Right: setDay(day + 1); break;
    case Qt::Key_Up: setDay(day - Columns); break;
    case Qt::Key_Down: setDay(day + Columns); break;
    case Qt::Key_Home: setDay(1); break;
    case Qt::Key_End: setDay(m_date.daysThisMonth()); break;
    default: QFrame::keyPressEvent(event); return;
    }
    event->accept();
}

} // namespace brindle
