/*
 * Lets the user settle on one date, which is held by FilterCalendar; the FilterDate label only
 * repeats it as text. The today button and the spins change the calendar and then call
 * UpdateFilter, and the calendar's change signal and the window's activation lead there too. The
 * label is made empty, so it shows nothing until one of these has happened. The dialog keeps no
 * copy of the chosen date, which is why it is read from the calendar after OK.
 */
#include "brindle/forms/filter_dlg.h"

#include "brindle/forms/form_controls.h"
#include "brindle/widgets/month_calendar.h"
#include "platform/time/locale_dates.h"
#include "platform/widgets/form_font.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/help.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>

#include <utility>

using brindle::MonthCalendar;
using brindle::UpDown;

// Q_INIT_RESOURCE declares a function and so must be used outside any namespace, which is why this
// one is static instead of standing in the unnamed namespace below. It has to run before the icons
// under :/filter/ are loaded.
static void initFilterResources()
{
    Q_INIT_RESOURCE(filter);
}

namespace {

// Spins count presses within this range, so one showing gives at most this many steps one way.
constexpr int SpinBound = 10000;

// The click handlers look only at which arrow was pressed, not at the spin's position, so the
// range just has to leave room in both directions.
UpDown *makeSpin(QWidget *parent, int left)
{
    auto *spin = new UpDown(parent);
    spin->setRange(-SpinBound, SpinBound);
    spin->setGeometry(left, 40, 16, 24);
    return spin;
}

QPushButton *makeButton(QWidget *parent, const QString &text, int left)
{
    QPushButton *button = brindle::placedButton(parent, text, left, 208);
    // Enter must not press a focused button either: neither OK nor Cancel is bound to a key.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The clock and the locale are kept as members because the today button and the label use them
// long after the constructor has returned.
TFilterDlg::TFilterDlg(QWidget *parent, brindle::Clock clock, const platform::DateLocale &locale)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_clock(std::move(clock)),
      m_locale(locale)
{
    initFilterResources();
    setWindowTitle(QStringLiteral("Filter Date"));
    setFont(platform::formFont());
    setFixedSize(294, 251);
    // Modal to the window that opens it only, so the help window stays usable meanwhile.
    setWindowModality(Qt::WindowModal);

    FilterDate = brindle::placedLabel(this, QString(), 19, 14);

    SpeedButton4 = new QToolButton(this);
    SpeedButton4->setGeometry(21, 40, 25, 25);
    SpeedButton4->setAutoRaise(true);
    // A click on this button leaves the keyboard focus where it was.
    SpeedButton4->setFocusPolicy(Qt::NoFocus);
    SpeedButton4->setToolTip(QStringLiteral("Today"));
    QIcon today;
    today.addPixmap(QPixmap(QStringLiteral(":/filter/today.xpm")), QIcon::Normal);
    today.addPixmap(QPixmap(QStringLiteral(":/filter/today_disabled.xpm")), QIcon::Disabled);
    SpeedButton4->setIcon(today);
    SpeedButton4->setIconSize(QSize(16, 16));

    Label3 = brindle::placedLabel(this, QStringLiteral("Day"), 69, 45, Qt::AlignRight);
    UpDown1 = makeSpin(this, 103);
    Label2 = brindle::placedLabel(this, QStringLiteral("Month"), 136, 45, Qt::AlignRight);
    UpDown2 = makeSpin(this, 183);
    Label4 = brindle::placedLabel(this, QStringLiteral("Year"), 216, 45, Qt::AlignRight);
    UpDown3 = makeSpin(this, 254);

    FilterCalendar = new MonthCalendar(this, locale.shortDayNames);
    FilterCalendar->setGeometry(19, 71, 255, 122);

    Button1 = makeButton(this, QStringLiteral("OK"), 22);
    Button2 = makeButton(this, QStringLiteral("Cancel"), 110);
    Button3 = makeButton(this, QStringLiteral("Help"), 198);

    // Set by hand because Qt's default order follows creation, which would put the spins before
    // the calendar.
    setTabOrder(FilterCalendar, UpDown1);
    setTabOrder(UpDown1, UpDown2);
    setTabOrder(UpDown2, UpDown3);
    setTabOrder(UpDown3, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    FilterCalendar->setFocus();

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    using platform::connectGuarded;
    connectGuarded(Button3, &QPushButton::clicked, this, &TFilterDlg::Button3Click);
    connectGuarded(SpeedButton4, &QToolButton::clicked, this, &TFilterDlg::TodayBtnClick);
    connectGuarded(UpDown1, &UpDown::clicked, this, &TFilterDlg::UpDown1Click);
    connectGuarded(UpDown2, &UpDown::clicked, this, &TFilterDlg::UpDown2Click);
    connectGuarded(UpDown3, &UpDown::clicked, this, &TFilterDlg::UpDown3Click);
    connectGuarded(FilterCalendar, &MonthCalendar::changed, this, &TFilterDlg::FilterCalendarChange);
    // The controls have no help topic of their own, so F1 anywhere opens the dialog's.
    connectGuarded(new QShortcut(Qt::Key_F1, this), &QShortcut::activated, this,
                   &TFilterDlg::Button3Click);
}

void TFilterDlg::UpdateFilter()
{
    FilterDate->setText(platform::formatDate(QStringLiteral("mmmm d, yyyy"), FilterCalendar->calendarDate(), m_locale));
    // The label was last sized for its previous text, at first an empty one, so without this a
    // longer date would be cut off.
    FilterDate->adjustSize();
}

void TFilterDlg::TodayBtnClick()
{
    // The result is dereferenced directly, so the clock must give a date that fromQDate can
    // convert.
    FilterCalendar->setCalendarDate(*platform::fromQDate(m_clock().date()));
    UpdateFilter();
}

void TFilterDlg::FilterCalendarChange()
{
    UpdateFilter();
}

void TFilterDlg::FormActivate()
{
    UpdateFilter();
}

void TFilterDlg::Button3Click()
{
    platform::showHelpContext(HelpContext);
}

// Finds the ends of months by trying days on the calendar, so no month lengths or leap year rules
// are needed here. Up from 31 January: day 32 is refused, so the month moves on and the day
// becomes 1 February. Down from 1 March 2024: the calendar goes to 1 February, refuses 31 and 30,
// and stays at 29.
void TFilterDlg::UpDown1Click(UpDown::Button button)
{
    MonthCalendar &calendar = *FilterCalendar;
    if (button == UpDown::Button::Up) {
        // The last day of the month refuses day + 1; then the day is the 1st of the next month.
        const int day = calendar.day();
        calendar.setDay(day + 1);
        if (calendar.day() == day) {
            calendar.nextMonth();
            calendar.setDay(1);
        }
    } else if (calendar.day() == 1) {
        // Day 1 of the previous month, then the longest day that month accepts.
        calendar.prevMonth();
        // Longest first, because the first day accepted ends the loop; 28 exists in every month,
        // so the search cannot run out.
        for (const int last : {31, 30, 29, 28}) {
            calendar.setDay(last);
            if (calendar.day() == last)
                break;
        }
    } else {
        calendar.setDay(calendar.day() - 1);
    }
    UpdateFilter();
}

void TFilterDlg::UpDown2Click(UpDown::Button button)
{
    if (button == UpDown::Button::Up)
        FilterCalendar->nextMonth();
    else
        FilterCalendar->prevMonth();
    UpdateFilter();
}

void TFilterDlg::UpDown3Click(UpDown::Button button)
{
    if (button == UpDown::Button::Up)
        FilterCalendar->nextYear();
    else
        FilterCalendar->prevYear();
    UpdateFilter();
}

// Centres the dialog again at each showing, so a place the user dragged it to is not kept for the
// next one.
void TFilterDlg::showEvent(QShowEvent *event)
{
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void TFilterDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Losing activation sends the same event, hence the second test. Gaining it writes the date
    // that the caller set beforehand to the label.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        platform::runGuarded(this, [this] { FormActivate(); });
}

// Escape does not cancel this dialog; everything else keeps the usual dialog keys.
void TFilterDlg::keyPressEvent(QKeyEvent *event)
{
    // Returning before QDialog's handler is what keeps Escape from rejecting the dialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
