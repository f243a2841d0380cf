#pragma once

#include "brindle/operations/services.h"
#include "brindle/widgets/up_down.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;

namespace brindle {
class MonthCalendar;
}

// The Filter Date dialog: picks a day on a month calendar, with spins that step the day, the
// month and the year, and a button for today. The caller sets the calendar's date before it runs
// the dialog and reads it back after OK. Neither Enter nor Escape closes it; Help and F1 open its
// help topic. A step that would leave years 1 to 9999 throws DateEncodeError and changes nothing.
class TFilterDlg : public QDialog {
    Q_OBJECT

public:
    // The dialog's topic in the help file.
    static constexpr int HelpContext = 1;

    // The today button reads `clock`; the date shows, and the calendar names its days, by `locale`.
    explicit TFilterDlg(QWidget *parent = nullptr, brindle::Clock clock = brindle::systemTime,
                        const platform::DateLocale &locale = platform::systemDateLocale());

    // Shows the calendar's date on the FilterDate label.
    void UpdateFilter();

    void TodayBtnClick();
    void FilterCalendarChange();
    void FormActivate();
    void Button3Click();
    // Day, month and year steps in the direction of the arrow pressed.
    void UpDown1Click(brindle::UpDown::Button button);
    void UpDown2Click(brindle::UpDown::Button button);
    void UpDown3Click(brindle::UpDown::Button button);

    QLabel *FilterDate;
    QToolButton *SpeedButton4;
    QLabel *Label3;
    brindle::UpDown *UpDown1;
    QLabel *Label2;
    brindle::UpDown *UpDown2;
    QLabel *Label4;
    brindle::UpDown *UpDown3;
    brindle::MonthCalendar *FilterCalendar;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    brindle::Clock m_clock;
    platform::DateLocale m_locale;
};
