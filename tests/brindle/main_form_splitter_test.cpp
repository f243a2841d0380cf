// Dragging the splitter between the folder tree and the pages of the main window.
#include "brindle/forms/main_form.h"
#include "brindle/widgets/split_control.h"
#include "form_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The drag is driven with mouse events sent to the window, not to the splitter widget, so finding
// the widget under the pointer and keeping the mouse captured are tested too. The helpers measure
// x from the tree panel's left edge, so a release at x should give the tree a width of x.
class SplitterTest : public FormFixture {
protected:
    // The helpers call this again while a test holds an earlier reference, so the tests count on
    // showForm() handing back the same window.
    TMainForm &form()
    {
        TMainForm &f = showForm();
        // Nothing blinks while images of the window are compared.
        f.TreeView1->setFocus();
        return f;
    }

    QWindow *window() { return form().windowHandle(); }

    // The window point x pixels right of the tree panel's left edge, halfway down the splitter.
    QPoint at(int x)
    {
        TMainForm &f = form();
        // With the tree 161 wide its columns are 0 to 160, so x = 161 is the first column of the
        // splitter. Half the splitter's height keeps the point away from its ends.
        return f.TreeViewPanel->mapTo(&f, QPoint(x, 0)) + QPoint(0, f.Splitter->height() / 2);
    }

    // A press of button on the splitter, at its left column.
    void press(Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers keys = {})
    {
        // The width is read at the time of the press, so the press still hits the splitter after
        // an earlier drag has moved it.
        QTest::mousePress(window(), button, keys, at(form().TreeViewPanel->width()));
    }

    // Moves the pointer to x (as `at`) and releases button there.
    void releaseAt(int x, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseMove(window(), at(x));
        QTest::mouseRelease(window(), button, Qt::NoModifier, at(x));
        // The layout has to settle before a test reads the positions of the splitter and the
        // pages.
        QCoreApplication::processEvents();
    }

    // What the window shows, from its backing store.
    QImage shown()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        TMainForm &f = form();
        // Format_RGB32 gives each pixel an alpha byte of 0xff, which the comparison of inverted
        // pixels relies on.
        return f.screen()->grabWindow(f.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(SplitterTest, PressAndReleaseWithoutMovingKeepsTheWidth)
{
    press();
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, at(161));
    EXPECT_EQ(form().TreeViewPanel->width(), 161);
}

TEST_F(SplitterTest, ReleaseSetsTheTreeWidthAndThePagesFillTheRest)
{
    TMainForm &f = form();
    press();
    releaseAt(250);
    EXPECT_EQ(f.TreeViewPanel->width(), 250);
    EXPECT_EQ(f.Splitter->x(), f.TreeViewPanel->x() + 250);
    EXPECT_EQ(f.Splitter->width(), 2);
    EXPECT_EQ(f.PageControl1->x(), f.Splitter->x() + 2);
    // x plus width is the column just past the pages, so equality with the parent's width leaves
    // no gap on the right.
    EXPECT_EQ(f.PageControl1->x() + f.PageControl1->width(), f.centralWidget()->width());
}

TEST_F(SplitterTest, OnlyThePlainLeftButtonStartsADrag)
{
    struct Case { const char *name; Qt::MouseButton button; Qt::KeyboardModifiers keys; Qt::MouseButton held; };
    const Case cases[] = {
        {"Shift", Qt::LeftButton, Qt::ShiftModifier, Qt::NoButton},
        {"Ctrl", Qt::LeftButton, Qt::ControlModifier, Qt::NoButton},
        {"Alt", Qt::LeftButton, Qt::AltModifier, Qt::NoButton},
        {"Ctrl+Shift", Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, Qt::NoButton},
        {"right button", Qt::RightButton, {}, Qt::NoButton},
        {"middle button", Qt::MiddleButton, {}, Qt::NoButton},
        {"left with the right held", Qt::LeftButton, {}, Qt::RightButton},
        {"left with the middle held", Qt::LeftButton, {}, Qt::MiddleButton},
    };
    TMainForm &f = form();
    for (const Case &c : cases) {
        // Each case starts again from 161; otherwise a case that wrongly dragged would carry its
        // width into the next.
        f.TreeViewPanel->setFixedWidth(161);
        QCoreApplication::processEvents();
        if (c.held != Qt::NoButton)
            press(c.held);
        press(c.button, c.keys);
        QTest::mouseMove(window(), at(300));
        QTest::mouseRelease(window(), c.button, c.keys, at(300));
        if (c.held != Qt::NoButton)
            QTest::mouseRelease(window(), c.held, Qt::NoModifier, at(300));
        QCoreApplication::processEvents();
        EXPECT_EQ(f.TreeViewPanel->width(), 161) << c.name;
    }
}

TEST_F(SplitterTest, TheSecondPressOfADoubleClickStartsNothing)
{
    TMainForm &f = form();
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at(161));
    // After a release QTest moves its clock on by the double click interval to keep clicks apart.
    // Taking that back puts the next press close enough for Qt to deliver a double click.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval; // the next press is the second
    press();
    releaseAt(300);
    EXPECT_EQ(f.TreeViewPanel->width(), 161);
    // A press after the double click drags again.
    press();
    // The release before this press moved the clock on again, so this is a single press.
    releaseAt(300);
    EXPECT_EQ(f.TreeViewPanel->width(), 300);
}

TEST_F(SplitterTest, ReleasingAnyButtonEndsTheDrag)
{
    TMainForm &f = form();
    int width = 161;
    for (Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        // The widths are 201 and then 241. In the first round the left button is let go at 301,
        // and the width must stay 201 because the right release already ended the drag.
        width += 40;
        press();
        QTest::mouseMove(window(), at(width));
        QTest::mousePress(window(), other, Qt::NoModifier, at(width));
        QTest::mouseRelease(window(), other, Qt::NoModifier, at(width));
        EXPECT_EQ(f.TreeViewPanel->width(), width) << "released " << other;
        releaseAt(width + 100);
        EXPECT_EQ(f.TreeViewPanel->width(), width) << "the left release after " << other;
    }
}

// The line inverts its strip over the tree and over the pages while the pointer is captured
// away from the splitter; a drag that ends where it began leaves the window as it was.
TEST_F(SplitterTest, TheLineShowsOverTreeAndPagesAndLeavesNoTrace)
{
    TMainForm &f = form();
    const QImage before = shown();
    const int top = f.Splitter->mapTo(&f, QPoint()).y();
    press();
    for (const QWidget *under : {static_cast<QWidget *>(f.TreeView1), static_cast<QWidget *>(f.PageControl1)}) {
        // Converts the middle of the widget from window coordinates to the tree panel's, which is
        // what at() takes.
        const int x = under->mapTo(&f, QPoint(under->width() / 2, 0)).x()
                      - f.TreeViewPanel->mapTo(&f, QPoint()).x();
        QTest::mouseMove(window(), at(x));
        const QImage during = shown();
        const int column = at(x).x();
        // Two columns per row are counted. ~ also flips the alpha byte, so it is set back: white
        // 0xffffffff becomes 0xff000000. Image pixels are addressed with widget coordinates, which
        // needs a device pixel ratio of 1.
        int inverted = 0;
        for (int y = top; y < top + f.Splitter->height(); ++y)
            for (int i : {column, column + 1})
                inverted += during.pixel(i, y) == (~before.pixel(i, y) | 0xff000000u);
        EXPECT_EQ(inverted, 2 * f.Splitter->height()) << under->objectName().toStdString();
        EXPECT_EQ(during.pixel(column - 1, top + 5), before.pixel(column - 1, top + 5));
        EXPECT_EQ(during.pixel(column + 2, top + 5), before.pixel(column + 2, top + 5));
    }
    releaseAt(161);
    EXPECT_EQ(f.TreeViewPanel->width(), 161);
    EXPECT_TRUE(shown() == before);
}

TEST_F(SplitterTest, ReleasesBeyondEitherEdgeKeepTreeAndPagesVisible)
{
    TMainForm &f = form();
    const int windowWidth = f.width();
    press();
    releaseAt(-60);
    EXPECT_EQ(f.TreeViewPanel->width(), kMinPaneSize);
    press();
    releaseAt(windowWidth + 200);
    EXPECT_EQ(f.width(), windowWidth);
    // The pages' own minimum can be larger than kMinPaneSize, so the greater of the two is the
    // bound.
    EXPECT_GE(f.PageControl1->width(), std::max(kMinPaneSize, f.PageControl1->minimumSizeHint().width()));
    EXPECT_EQ(f.TreeViewPanel->width() + 2 + f.PageControl1->width(), f.centralWidget()->width());
}

TEST_F(SplitterTest, TheDraggedWidthIsSavedAndComesBackAtTheNextStart)
{
    TMainForm &f = form();
    press();
    releaseAt(250);
    ASSERT_TRUE(f.close());
    // The second window shares the services of the first, which is closed by now, so 250 has to
    // come from what was stored.
    TMainForm next(services());
    next.show();
    EXPECT_EQ(next.TreeViewPanel->width(), 250);
}

TEST_F(SplitterTest, AStoredWidthIsHeldByTheSameBounds)
{
    // width -1: held where the pages keep their least width.
    struct Case { const char *stored; int width; } cases[] = {
        {"-10", kMinPaneSize}, {"0", kMinPaneSize}, {"23", kMinPaneSize}, {"300", 300}, {"5000", -1},
    };
    for (const Case &c : cases) {
        QDir().mkpath(QFileInfo(registryFile()).path());
        QFile file(registryFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The window is fixed at 640 wide so that 300 fits and 5000 does not.
        file.write("Windows Registry Editor Version 5.00\n\n"
                   "[HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0\\Setup]\n"
                   "\"Width\"=\"640\"\n\"TreeViewWidth\"=\"" + QByteArray(c.stored) + "\"\n");
        file.close();
        TMainForm f(services());
        f.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.frameGeometry().width(), 640) << c.stored;
        // For 5000 the width depends on the pages' minimum, so only the bound below is checked.
        if (c.width >= 0) {
            EXPECT_EQ(f.TreeViewPanel->width(), c.width) << c.stored;
        }
        EXPECT_GE(f.PageControl1->width(), std::max(kMinPaneSize, f.PageControl1->minimumSizeHint().width()))
            << c.stored;
    }
}

} // namespace
