// The date filter on the main window: the comparison list, the date button and the dialog it runs.
#include "brindle/forms/filter_dlg.h"
#include "brindle/forms/main_form.h"
#include "brindle/widgets/month_calendar.h"
#include "form_fixture.h"
#include "platform/time/locale_dates.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using brindle::UpDown;

namespace {

platform::DateTime day(int year, int month, int d)
{
    // The result is dereferenced without a check, so the arguments must be a real date.
    return *platform::tryEncodeDate(year, month, d);
}

class FilterFixture : public FormFixture {
protected:
    FilterFixture()
    {
        // A fixed locale makes texts such as "Mar 7, 1997" independent of the machine. It is set
        // before the window is first shown.
        services().dateLocale = platform::DateLocale::fromQLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The window with the filter day 7 March 1997 on its button.
    TMainForm &form()
    {
        // Showing the window sets a filter day of its own, so the test's day is set afterwards,
        // and UpdateDate() then carries it to the button.
        TMainForm &f = showForm();
        f.FilterDate = day(1997, 3, 7);
        f.UpdateDate();
        return f;
    }

    // Runs `open`, which should open the Filter Date dialog, and `use` on the dialog while it
    // is shown; returns the dialog, gone by then if it was destroyed.
    QPointer<TFilterDlg> runDialog(const std::function<void()> &open,
                                   const std::function<void(TFilterDlg &)> &use)
    {
        QPointer<TFilterDlg> seen;
        bool shown = false;
        // The timer must be set before `open` is called, because `open` does not return while the
        // modal dialog is up. The callback then runs inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TFilterDlg *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            seen = dialog;
            use(*dialog);
            // A dialog that `use` leaves open is cancelled here; otherwise `open` would not return
            // and the test would hang.
            if (dialog->isVisible())
                dialog->reject();
        });
        open();
        EXPECT_TRUE(shown) << "no dialog was shown";
        return seen;
    }
};

} // namespace

TEST_F(FilterFixture, TheDateButtonShowsTheFilterDay)
{
    TMainForm &f = showForm();
    EXPECT_EQ(f.FilterDateButton->text(), platform::formatDate("mmm d, yyyy", f.FilterDate, services().dateLocale))
        << "the window puts the filter day on the button when it shows";
    f.FilterDate = day(1997, 3, 7);
    f.UpdateDate();
    EXPECT_EQ(f.FilterDateButton->text(), "Mar 7, 1997");
}

TEST_F(FilterFixture, AllDisablesTheDateButtonAndNoSelectionEnablesIt)
{
    TMainForm &f = form();
    struct Case {
        int index;
        bool enabled;
    } cases[] = {{0, false}, {1, true}, {0, false}, {5, true}, {0, false}, {-1, true}, {3, true}};
    // The table keeps coming back to index 0, so the button is seen to change in both directions.
    // Index -1, no selection, counts as a comparison other than All and enables it.
    for (const Case &c : cases) {
        f.FilterTypeComboBox->setCurrentIndex(c.index);
        EXPECT_EQ(f.FilterDateButton->isEnabled(), c.enabled) << "index " << c.index;
    }
}

TEST_F(FilterFixture, OkPutsThePickedDayOnTheButton)
{
    TMainForm &f = form();
    // The button is disabled for index 0, and a click on it would then open nothing.
    f.FilterTypeComboBox->setCurrentIndex(1);
    const QPointer<TFilterDlg> dialog = runDialog(
        [&] { QTest::mouseClick(f.FilterDateButton, Qt::LeftButton); },
        [](TFilterDlg &d) {
            EXPECT_EQ(d.FilterCalendar->calendarDate(), day(1997, 3, 7));
            EXPECT_EQ(d.FilterDate->text(), "March 7, 1997");
            // Picking the 21st gives 21 March 1997. The spins then move the month and the day up
            // by one and the year down by one, which gives 22 April 1996.
            QTest::mouseClick(d.FilterCalendar, Qt::LeftButton, {}, d.FilterCalendar->dayRect(21).center());
            QTest::keyClick(d.UpDown1, Qt::Key_Up);
            QTest::keyClick(d.UpDown2, Qt::Key_Up);
            QTest::keyClick(d.UpDown3, Qt::Key_Down);
            EXPECT_EQ(d.FilterDate->text(), "April 22, 1996");
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
    EXPECT_TRUE(dialog.isNull()) << "the dialog is destroyed after its use";
    // The form takes the day over after OK, and its button shows it in the short form while the
    // dialog used the long one.
    EXPECT_EQ(f.FilterDate, day(1996, 4, 22));
    EXPECT_EQ(f.FilterDateButton->text(), "Apr 22, 1996");
}

TEST_F(FilterFixture, CancelChangesNothing)
{
    TMainForm &f = form();
    f.FilterTypeComboBox->setCurrentIndex(2);
    const QPointer<TFilterDlg> dialog = runDialog(
        [&] { QTest::mouseClick(f.FilterDateButton, Qt::LeftButton); },
        [](TFilterDlg &d) {
            // Moves the year far from the start, and the next button sets another day again, so a
            // dialog that wrote its changes straight to the form would be caught.
            for (int i = 0; i < 40; ++i)
                QTest::keyClick(d.UpDown3, Qt::Key_Up);
            QTest::mouseClick(d.SpeedButton4, Qt::LeftButton);
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(f.FilterDate, day(1997, 3, 7));
    EXPECT_EQ(f.FilterDateButton->text(), "Mar 7, 1997");
}

TEST_F(FilterFixture, TheMenuEntryOpensTheDialogAlsoWhenAllIsChosen)
{
    // The dialog's button for the present day reads this clock, so the expected date is fixed. The
    // time of 9:30 is there to show that it is cut off.
    services().clock = [] { return QDateTime(QDate(2026, 7, 14), QTime(9, 30)); };
    TMainForm &f = form();
    f.FilterTypeComboBox->setCurrentIndex(0);
    ASSERT_FALSE(f.FilterDateButton->isEnabled());
    // The menu entry does not depend on the date button, so the day can be changed while All is
    // chosen, and the button stays disabled afterwards.
    runDialog([&] { f.DateFilter1->trigger(); },
              [](TFilterDlg &d) {
                  QTest::mouseClick(d.SpeedButton4, Qt::LeftButton);
                  EXPECT_EQ(d.FilterDate->text(), "July 14, 2026");
                  QTest::mouseClick(d.Button1, Qt::LeftButton);
              });
    EXPECT_EQ(f.FilterDate, day(2026, 7, 14)) << "today at midnight, without the time of day";
    EXPECT_EQ(f.FilterDateButton->text(), "Jul 14, 2026");
    EXPECT_FALSE(f.FilterDateButton->isEnabled());
}

TEST_F(FilterFixture, EachUseGetsAFreshDialogWithItsSpinsAtZero)
{
    TMainForm &f = form();
    // The spin is moved but the dialog is not accepted, so runDialog() cancels it. The second
    // dialog must therefore begin with the form's unchanged day and a spin at 0.
    QPointer<TFilterDlg> first = runDialog([&] { f.FilterDateButtonClick(); }, [](TFilterDlg &d) {
        QTest::keyClick(d.UpDown1, Qt::Key_Up);
        EXPECT_EQ(d.UpDown1->position(), 1);
    });
    EXPECT_TRUE(first.isNull());
    runDialog([&] { f.FilterDateButtonClick(); }, [](TFilterDlg &d) {
        EXPECT_EQ(d.UpDown1->position(), 0);
        EXPECT_EQ(d.FilterCalendar->calendarDate(), day(1997, 3, 7));
    });
}
