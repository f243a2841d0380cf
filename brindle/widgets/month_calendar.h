#pragma once

#include "brindle/logic/calendar_date.h"
#include "platform/time/locale_dates.h"

#include <QFrame>
#include <QStringList>

namespace brindle {

// A month calendar: the month of its date as a Sunday-first grid of seven columns under the
// locale's abbreviated day names, in six week rows, with the cell of the date marked. Clicking a
// numbered cell picks that day; blank cells cannot be picked. The arrow keys move within the
// month, Home and End go to its first and last day. The date rules are CalendarDate's; every
// operation that can fail throws DateEncodeError and leaves the date as it was.
class MonthCalendar : public QFrame {
    Q_OBJECT

public:
    static constexpr int Columns = 7;
    static constexpr int Rows = 7; // the day names, then six weeks

    // The headings name the days by `dayNames` (seven, Sunday first).
    explicit MonthCalendar(QWidget *parent = nullptr,
                           QStringList dayNames = platform::systemDateLocale().shortDayNames);

    platform::DateTime calendarDate() const { return m_date.value(); }
    // Shows the day of value and always notifies; throws outside years 1 to 9999.
    void setCalendarDate(platform::DateTime value);

    int day() const { return m_date.day(); }
    int year() const { return m_date.year(); }
    // The rules of CalendarDate::setDay and setYear; notify only when the date changes.
    void setDay(int day);
    void setYear(int year);
    void nextMonth();
    void prevMonth();
    void nextYear();
    void prevYear();

    // The area of a grid cell, row 0 being the day names; of the cell of a day of the shown month.
    QRect cellRect(int column, int row) const;
    QRect dayRect(int day) const;
    // The day of the shown month in the cell at pos, or 0 for a blank or heading cell.
    int dayAt(QPoint pos) const;

    QSize sizeHint() const override;

signals:
    // Raised when the program sets the date and whenever the date changes.
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Notifies and repaints after an operation that reported whether it changed the date.
    void afterChange(bool changed);
    // Grid index (0 for the first Sunday cell) of the first day of the shown month.
    int firstDayIndex() const;

    CalendarDate m_date;
    QStringList m_dayNames;
};

} // namespace brindle
