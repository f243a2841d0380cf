/*
 * Drives the date dialog with clicks and key presses and checks what it shows. The calendar's date
 * is the shared state: a day cell, the Today button and the three spins change it, and the label
 * is expected to follow. The fixture fixes the clock and the locale and routes message boxes to
 * scripts, so results do not hang on the machine's settings or wait for an answer. Looped date
 * cases share one dialog and set the calendar's date first. The help test also changes the shared
 * help file and browser, and at its end restores the one and deletes the other.
 */
#include "brindle/forms/filter_dlg.h"

#include "brindle/widgets/month_calendar.h"
#include "platform/time/locale_dates.h"
#include "platform/widgets/help.h"
#include "platform/widgets/message_box.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using brindle::UpDown;
using platform::DateParts;

namespace {

platform::DateTime day(int year, int month, int d)
{
    return *platform::tryEncodeDate(year, month, d);
}

// With this a mismatch prints as 1997-2-28 instead of a bare day number. The time of day is left
// out of the comparison.
std::string text(platform::DateTime value)
{
    const auto p = platform::tryDecodeDate(value);
    return std::to_string(p->year) + "-" + std::to_string(p->month) + "-" + std::to_string(p->day);
}

// A dialog whose today is 14 July 2026, a moment before midnight, and whose boxes are answered
// by scripts made on boxScripts.
struct FilterDlgTest : ::testing::Test {
    FilterDlgTest()
    {
        platform::setMessageBoxes(&dialog, &boxScripts);
        // A date other than the fixed today, so that a press of Today has something to change.
        dialog.FilterCalendar->setCalendarDate(day(1997, 3, 7));
    }

    // Declared before the dialog, which is given a pointer to it: members are destroyed in reverse
    // order, so the scripts outlive the dialog.
    platform::MessageBoxScripts boxScripts;
    const platform::DateLocale locale =
        platform::DateLocale::fromQLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Rounding this moment to the nearest day would give 15 July, so the Today check also shows
    // that the time of day is cut off. The locale is read here, so it too must be declared
    // earlier.
    TFilterDlg dialog{nullptr, [] { return QDateTime(QDate(2026, 7, 14), QTime(23, 59, 30)); }, locale};
};

// Every control lies inside the client area and none covers another.
void expectControlsApart(const TFilterDlg &dialog, const char *font)
{
    const QList<const QWidget *> controls = {
        dialog.FilterDate, dialog.SpeedButton4, dialog.Label3,         dialog.UpDown1,
        dialog.Label2,     dialog.UpDown2,      dialog.Label4,         dialog.UpDown3,
        dialog.FilterCalendar, dialog.Button1,  dialog.Button2,        dialog.Button3,
    };
    for (qsizetype i = 0; i < controls.size(); ++i) {
        // geometry() is relative to the parent, so comparing it with the dialog's rect() holds for
        // direct children of the dialog.
        const QRect placed = controls[i]->geometry();
        EXPECT_FALSE(placed.isEmpty()) << font << ": control " << i;
        EXPECT_TRUE(dialog.rect().contains(placed)) << font << ": control " << i;
        // Starting at i + 1 takes each pair once and never a control against itself: 66 pairs for
        // these 12.
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(placed.intersects(controls[j]->geometry())) << font << ": controls " << i << " and " << j;
    }
}

} // namespace

TEST_F(FilterDlgTest, ControlsStandApartInsideTheDialogAlsoUnderAWiderFace)
{
    EXPECT_EQ(dialog.windowTitle(), "Filter Date");
    EXPECT_EQ(dialog.size(), QSize(294, 251));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the frame is not resizable";
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog.font().family(), "Arial");
    // pixelSize() is -1 for a font set in points, so this also shows that the size was given in
    // pixels.
    EXPECT_EQ(dialog.font().pixelSize(), 13);
    expectControlsApart(dialog, "the form font");

    // A wider face of the same size (a fixed-pitch one), the labels sized to their text in it as
    // the form sizes them.
    QFont wider(QStringLiteral("Liberation Mono"));
    wider.setPixelSize(13);
    dialog.setFont(wider);
    // Must come after setFont(), as adjustSize() measures the text in the font then in force.
    for (QLabel *label : {dialog.FilterDate, dialog.Label3, dialog.Label2, dialog.Label4})
        label->adjustSize();
    expectControlsApart(dialog, "a wider face");

    EXPECT_EQ(dialog.Label3->text(), "Day");
    EXPECT_EQ(dialog.Label2->text(), "Month");
    EXPECT_EQ(dialog.Label4->text(), "Year");
    EXPECT_TRUE(dialog.Label4->alignment() & Qt::AlignRight);
    EXPECT_EQ(dialog.Button1->text(), "OK");
    EXPECT_EQ(dialog.Button2->text(), "Cancel");
    EXPECT_EQ(dialog.Button3->text(), "Help");
    // The position counts net presses and is not the day, month or year shown: it starts at 0,
    // with room for 10000 steps either way.
    for (UpDown *spin : {dialog.UpDown1, dialog.UpDown2, dialog.UpDown3}) {
        EXPECT_EQ(spin->position(), 0);
        EXPECT_EQ(spin->minimum(), -10000);
        EXPECT_EQ(spin->maximum(), 10000);
    }
}

TEST_F(FilterDlgTest, TodayIsAFlatPictureButtonWithTwoGlyphsAndATooltip)
{
    EXPECT_TRUE(dialog.SpeedButton4->autoRaise());
    EXPECT_EQ(dialog.SpeedButton4->toolTip(), "Today");
    const QIcon icon = dialog.SpeedButton4->icon();
    const QImage normal = icon.pixmap(16, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(16, QIcon::Disabled).toImage();
    // One missing picture would also differ from the other, so both are first shown to exist.
    EXPECT_FALSE(normal.isNull());
    EXPECT_FALSE(disabled.isNull());
    EXPECT_NE(normal, disabled);
}

TEST_F(FilterDlgTest, TabsFromTheCalendarThroughTheSpinsToTheButtons)
{
    const QWidget *order[] = {dialog.FilterCalendar, dialog.UpDown1, dialog.UpDown2,
                              dialog.UpDown3, dialog.Button1, dialog.Button2, dialog.Button3};
    QWidget *widget = dialog.FilterCalendar;
    for (const QWidget *expected : order) {
        EXPECT_EQ(widget, expected);
        // The focus chain is a ring that also holds widgets Tab does not stop at, such as labels.
        // The loop moves on at least once, then past those.
        do
            widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || !(widget->focusPolicy() & Qt::TabFocus));
    }
    // After seven stops the ring is back where it began, so no other Tab stop lies between the
    // last button and the calendar.
    EXPECT_EQ(widget, dialog.FilterCalendar);
    EXPECT_EQ(dialog.SpeedButton4->focusPolicy(), Qt::NoFocus);
}

TEST_F(FilterDlgTest, EnterAndEscapeDoNotCloseTheDialog)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (QWidget *focus : {static_cast<QWidget *>(dialog.FilterCalendar),
                           static_cast<QWidget *>(dialog.Button1),
                           static_cast<QWidget *>(dialog.Button2)}) {
        focus->setFocus();
        // By default QDialog rejects on Escape and clicks its default button on Enter, even when
        // the key was sent to a child that ignored it. Here neither may close the window.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(focus, key);
        EXPECT_TRUE(dialog.isVisible());
    }
    // Space does press a button, so this shows that OK still closes the dialog by its own means.
    QTest::keyClick(dialog.Button1, Qt::Key_Space);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(FilterDlgTest, LabelFollowsTheCalendar)
{
    EXPECT_EQ(dialog.FilterDate->text(), "March 7, 1997");
    QTest::mouseClick(dialog.FilterCalendar, Qt::LeftButton, {},
                      dialog.FilterCalendar->dayRect(21).center());
    EXPECT_EQ(dialog.FilterDate->text(), "March 21, 1997");

    QTest::mouseClick(dialog.SpeedButton4, Qt::LeftButton);
    EXPECT_EQ(dialog.FilterCalendar->calendarDate(), day(2026, 7, 14));
    EXPECT_EQ(dialog.FilterDate->text(), "July 14, 2026");
}

TEST_F(FilterDlgTest, SpinsStepTheDayMonthAndYear)
{
    // The enumerators index spins[] below, so their order must match the order of the spins there.
    enum Spin { Day, Month, Year };
    // Day steps run over month and year ends. Month and year steps keep the day number where the
    // new month has it and otherwise take that month's last day: 31 January 1997 goes to 28
    // February.
    struct Case {
        const char *name;
        Spin spin;
        Qt::Key arrow;
        DateParts from, to;
        int presses = 1;
    } cases[] = {
        {"day up over a month end", Day, Qt::Key_Up, {1997, 1, 31}, {1997, 2, 1}},
        {"day up over a common February end", Day, Qt::Key_Up, {1997, 2, 28}, {1997, 3, 1}},
        {"day up into 29 February", Day, Qt::Key_Up, {1996, 2, 28}, {1996, 2, 29}},
        {"day up over the year end", Day, Qt::Key_Up, {1996, 12, 31}, {1997, 1, 1}},
        {"day up to the last day", Day, Qt::Key_Up, {9999, 12, 30}, {9999, 12, 31}},
        {"day down within the month", Day, Qt::Key_Down, {1997, 6, 15}, {1997, 6, 14}},
        {"day down into a leap February", Day, Qt::Key_Down, {1996, 3, 1}, {1996, 2, 29}},
        {"day down into February 1900", Day, Qt::Key_Down, {1900, 3, 1}, {1900, 2, 28}},
        {"day down into February 2000", Day, Qt::Key_Down, {2000, 3, 1}, {2000, 2, 29}},
        {"day down into a 30-day month", Day, Qt::Key_Down, {1997, 5, 1}, {1997, 4, 30}},
        {"day down over the year start", Day, Qt::Key_Down, {1997, 1, 1}, {1996, 12, 31}},
        {"day down to the first day", Day, Qt::Key_Down, {1, 1, 2}, {1, 1, 1}},
        {"month up from 31 January", Month, Qt::Key_Up, {1997, 1, 31}, {1997, 2, 28}},
        {"month down from 31 March", Month, Qt::Key_Down, {1996, 3, 31}, {1996, 2, 29}},
        {"month up over the year end", Month, Qt::Key_Up, {1996, 12, 15}, {1997, 1, 15}},
        {"year up from 29 February", Year, Qt::Key_Up, {1996, 2, 29}, {1997, 2, 28}},
        {"year down from 29 February", Year, Qt::Key_Down, {1996, 2, 29}, {1995, 2, 28}},
        {"year up four times keeps 28", Year, Qt::Key_Up, {1996, 2, 29}, {2000, 2, 28}, 4},
        {"year down from year 1", Year, Qt::Key_Down, {1, 6, 15}, {1, 6, 15}},
    };
    UpDown *spins[] = {dialog.UpDown1, dialog.UpDown2, dialog.UpDown3};
    for (const Case &c : cases) {
        dialog.FilterCalendar->setCalendarDate(day(c.from.year, c.from.month, c.from.day));
        // Each press starts from the date then shown. From 29 February 1996, four year steps pass
        // 28 February 1997, 1998 and 1999 and end on 28 February 2000; a single step of four years
        // could have kept the 29th.
        for (int i = 0; i < c.presses; ++i)
            QTest::keyClick(spins[c.spin], c.arrow);
        const platform::DateTime expected = day(c.to.year, c.to.month, c.to.day);
        EXPECT_EQ(text(dialog.FilterCalendar->calendarDate()), text(expected)) << c.name;
        EXPECT_EQ(dialog.FilterDate->text(), platform::formatDate("mmmm d, yyyy", expected, locale)) << c.name;
    }
}

TEST_F(FilterDlgTest, ASpinStopsAfterTenThousandPressesOneWay)
{
    dialog.FilterCalendar->setCalendarDate(day(1997, 1, 1));
    for (int i = 0; i < 10000; ++i)
        QTest::keyClick(dialog.UpDown1, Qt::Key_Up);
    // 1 January 1997 plus 10000 days is 19 May 2024, well inside the calendar, so the stop tested
    // next comes from the spin's maximum and not from the range of dates.
    const platform::DateTime far = day(1997, 1, 1) + 10000;
    EXPECT_EQ(dialog.FilterCalendar->calendarDate(), far);
    QTest::keyClick(dialog.UpDown1, Qt::Key_Up);
    QTest::mouseClick(dialog.UpDown1, Qt::LeftButton, {},
                      dialog.UpDown1->buttonRect(UpDown::Button::Up).center());
    EXPECT_EQ(dialog.FilterCalendar->calendarDate(), far);
    EXPECT_EQ(dialog.UpDown1->position(), 10000);

    QTest::mouseClick(dialog.UpDown1, Qt::LeftButton, {},
                      dialog.UpDown1->buttonRect(UpDown::Button::Down).center());
    // The click down also takes the position from 10000 to 9999, which makes room for the one step
    // up that follows.
    EXPECT_EQ(dialog.FilterCalendar->calendarDate(), far - 1);
    QTest::keyClick(dialog.UpDown1, Qt::Key_Up);
    EXPECT_EQ(dialog.FilterCalendar->calendarDate(), far) << "a step taken back can be taken again";
    // The other spins count their own presses.
    QTest::keyClick(dialog.UpDown2, Qt::Key_Up);
    EXPECT_EQ(dialog.UpDown2->position(), 1);
}

TEST_F(FilterDlgTest, StepsPastTheCalendarRangeShowTheErrorAndChangeNothing)
{
    enum Spin { Day, Month, Year };
    struct Case {
        const char *name;
        Spin spin;
        Qt::Key arrow;
        platform::DateTime from;
        // True where an error box is expected. Stepping the year down from year 1 is the
        // exception: the date stays as it is and no box appears.
        bool fails;
    } cases[] = {
        {"day up from 31 December 9999", Day, Qt::Key_Up, day(9999, 12, 31), true},
        {"month up from December 9999", Month, Qt::Key_Up, day(9999, 12, 5), true},
        {"year up from 9999", Year, Qt::Key_Up, day(9999, 2, 1), true},
        {"day down from 1 January 1", Day, Qt::Key_Down, day(1, 1, 1), true},
        {"month down from January 1", Month, Qt::Key_Down, day(1, 1, 20), true},
        {"year down from year 1 does nothing", Year, Qt::Key_Down, day(1, 1, 20), false},
    };
    UpDown *spins[] = {dialog.UpDown1, dialog.UpDown2, dialog.UpDown3};
    for (const Case &c : cases) {
        // Made anew for each case, so the boxes counted below belong to this case alone.
        platform::ScriptedMessageBoxes boxes(boxScripts);
        dialog.FilterCalendar->setCalendarDate(c.from);
        // Read after the date is set, so this is the starting date's label, which the refused step
        // must leave in place.
        const QString label = dialog.FilterDate->text();
        QTest::keyClick(spins[c.spin], c.arrow);
        EXPECT_EQ(dialog.FilterCalendar->calendarDate(), c.from) << c.name;
        EXPECT_EQ(dialog.FilterDate->text(), label) << c.name;
        if (c.fails) {
            // ASSERT ends the test when the count is wrong, so asked()[0] is not read from an
            // empty list.
            ASSERT_EQ(boxes.asked().size(), 1) << c.name;
            EXPECT_EQ(boxes.asked()[0].kind, platform::MessageKind::Error) << c.name;
            EXPECT_EQ(boxes.asked()[0].text, "Invalid argument to date encode.") << c.name;
        } else {
            EXPECT_TRUE(boxes.asked().isEmpty()) << c.name;
        }
    }
}

TEST_F(FilterDlgTest, HelpAndF1OpenTheDateFilterTopic)
{
    const QString previousFile = platform::helpFile();
    platform::setHelpFile("Brindle.hlp");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    platform::showHelpContents();
    ASSERT_NE(platform::helpBrowser(), nullptr);
    // The scroll position of the contents page, the mark each topic must lie below. It is taken
    // before the loop, which deletes this browser.
    const int contentsAt = platform::helpBrowser()->verticalScrollBar()->value();

    struct Case {
        const char *name;
        std::function<void()> ask;
    } cases[] = {
        {"Help button", [&] { QTest::mouseClick(dialog.Button3, Qt::LeftButton); }},
        {"F1 on the calendar", [&] { QTest::keyClick(dialog.FilterCalendar, Qt::Key_F1); }},
        {"F1 on a spin", [&] { QTest::keyClick(dialog.UpDown2, Qt::Key_F1); }},
        {"F1 on OK", [&] { QTest::keyClick(dialog.Button1, Qt::Key_F1); }},
    };
    for (const Case &c : cases) {
        // With the old browser gone, one found after ask() was opened by this case and not left
        // over from the case before.
        delete platform::helpBrowser();
        dialog.activateWindow();
        // The help browser may have been the active window, so the dialog must be active again
        // before the next key or click.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog)) << c.name;
        c.ask();
        QTextBrowser *browser = platform::helpBrowser();
        ASSERT_NE(browser, nullptr) << c.name;
        EXPECT_TRUE(browser->isVisible()) << c.name;
        // An open browser alone does not prove that the topic was found, so the page text and the
        // scroll position are checked as well.
        EXPECT_FALSE(browser->toPlainText().contains("has no topic")) << c.name;
        EXPECT_GT(browser->verticalScrollBar()->value(), contentsAt) << c.name << ": not at the topic";
    }
    EXPECT_TRUE(dialog.isVisible()) << "help leaves the dialog open";
    delete platform::helpBrowser();
    platform::setHelpFile(previousFile);
}
