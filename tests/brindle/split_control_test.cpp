#include "brindle/widgets/split_control.h"

#include <QBoxLayout>
#include <QFrame>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A plain form with a tree pane, a 2-pixel splitter and a tab pane, side by side (or stacked,
// for a horizontal splitter), whose splitter forwards its mouse events to a TSplitControl the way
// a form's handlers do.
class SplitForm : public QWidget {
public:
    explicit SplitForm(Qt::Orientation panes)
    {
        resize(640, 420);
        auto *box = new QBoxLayout(panes == Qt::Horizontal ? QBoxLayout::LeftToRight
                                                           : QBoxLayout::TopToBottom, this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);

        first = new QFrame;
        auto *firstBox = new QVBoxLayout(first);
        firstBox->setContentsMargins(0, 0, 0, 0);
        auto *tree = new QTreeWidget;
        for (int i = 0; i < 30; ++i)
            tree->addTopLevelItem(new QTreeWidgetItem({QString("Folder %1").arg(i)}));
        firstBox->addWidget(tree);

        splitter = new QFrame;
        pages = new QTabWidget;
        auto *list = new QListWidget;
        for (int i = 0; i < 30; ++i)
            list->addItem(QString("/data/projects/file%1.txt").arg(i));
        pages->addTab(list, "Files Found");

        if (panes == Qt::Horizontal) {
            first->setFixedWidth(161);
            splitter->setFixedWidth(2);
            splitter->setCursor(Qt::SplitHCursor);
        } else {
            first->setFixedHeight(161);
            splitter->setFixedHeight(2);
            splitter->setCursor(Qt::SplitVCursor);
        }
        box->addWidget(first);
        box->addWidget(splitter);
        box->addWidget(pages);

        control = new TSplitControl(this);
        splitter->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                control->BeginSizing(splitter, first);
            return true;
        case QEvent::MouseMove:
            if (control->Sizing()) {
                const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
                control->MoveLine(p.x(), p.y());
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (control->Sizing())
                control->EndSizing();
            return true;
        default:
            return false;
        }
    }

    QFrame *first;
    QFrame *splitter;
    QTabWidget *pages;
    TSplitControl *control;
};

// Lets posted layout and paint work run, as the event loop would between two pointer events.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// What the window shows: the pixels of its backing store, as the screen would get them.
QImage shown(QWidget &form)
{
    settle();
    return form.screen()->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Records, in form coordinates, what is repainted and whether anything is laid out or resized.
class Recorder : public QObject {
public:
    explicit Recorder(QWidget &form) : m_form(form)
    {
        for (QWidget *w : form.findChildren<QWidget *>())
            w->installEventFilter(this);
        form.installEventFilter(this);
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *widget = static_cast<QWidget *>(object);
        switch (event->type()) {
        case QEvent::Paint:
            painted += static_cast<QPaintEvent *>(event)->region().translated(
                widget == &m_form ? QPoint() : widget->mapTo(&m_form, QPoint()));
            break;
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Move:
            if (!widget->testAttribute(Qt::WA_TransparentForMouseEvents))
                relaidOut = true;
            break;
        default:
            break;
        }
        return false;
    }

    QRegion painted;
    bool relaidOut = false;

private:
    QWidget &m_form;
};

class SplitControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<SplitForm>(Qt::Horizontal);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        settle();
    }

    QWindow *window() { return form->windowHandle(); }

    // The point in window coordinates x pixels right of the tree pane's left edge, halfway down
    // the splitter.
    QPoint at(int x)
    {
        return form->first->mapTo(form.get(), QPoint(x, 0))
               + QPoint(0, form->splitter->height() / 2);
    }

    // Presses the left button on the splitter's left column.
    void pressSplitter(Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(window(), button, Qt::NoModifier,
                          form->splitter->mapTo(form.get(), QPoint(0, form->splitter->height() / 2)));
    }

    // The line's strip, in form coordinates, with its left edge x pixels right of the tree pane's
    // left edge.
    QRect strip(int x)
    {
        const QPoint top = form->splitter->mapTo(form.get(), QPoint());
        return QRect(at(x).x(), top.y(), 2, form->splitter->height());
    }

    std::unique_ptr<SplitForm> form;
};

TEST_F(SplitControlTest, PressAndReleaseWithoutMoveKeepsTheWidth)
{
    pressSplitter();
    EXPECT_TRUE(form->control->Sizing());
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, at(161));
    settle();
    EXPECT_FALSE(form->control->Sizing());
    EXPECT_EQ(form->first->width(), 161);
}

TEST_F(SplitControlTest, ReleaseSetsTheWidthToThePointerAndThePanesFollow)
{
    pressSplitter();
    QTest::mouseMove(window(), at(400));
    EXPECT_EQ(form->first->width(), 161) << "nothing is resized before the release";
    QTest::mouseMove(window(), at(250));
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, at(250));
    settle();
    EXPECT_EQ(form->first->width(), 250);
    EXPECT_EQ(form->splitter->x(), form->first->geometry().right() + 1);
    EXPECT_EQ(form->pages->x(), form->splitter->geometry().right() + 1);
    EXPECT_EQ(form->pages->geometry().right(), form->width() - 1);
}

TEST_F(SplitControlTest, ReleaseOfAnyButtonEndsTheDrag)
{
    for (Qt::MouseButton second : {Qt::RightButton, Qt::MiddleButton}) {
        form->first->setFixedWidth(161);
        settle();
        pressSplitter();
        QTest::mouseMove(window(), at(300));
        QTest::mousePress(window(), second, Qt::NoModifier, at(300));
        QTest::mouseRelease(window(), second, Qt::NoModifier, at(300));
        EXPECT_FALSE(form->control->Sizing()) << "second button " << second;
        settle();
        EXPECT_EQ(form->first->width(), 300) << "second button " << second;
        // The left button is still down; moving and releasing it changes nothing more.
        QTest::mouseMove(window(), at(200));
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, at(200));
        settle();
        EXPECT_EQ(form->first->width(), 300) << "second button " << second;
    }
}

TEST_F(SplitControlTest, ReleasesBeyondEitherEdgeKeepBothPanesVisible)
{
    // The pages keep the least width of their layout, or kMinPaneSize where the layout allows
    // less (pagesMinimum 1); a release past that holds them there and the window keeps its size.
    struct Case { const char *name; int x; int width; int pagesMinimum; } cases[] = {
        {"left of the tree pane", -80, kMinPaneSize, 0},
        {"on the tree pane's left edge", 0, kMinPaneSize, 0},
        {"just inside the least width", kMinPaneSize + 1, kMinPaneSize + 1, 0},
        {"past the window's right edge", 940, -1, 0},
        {"near the right edge", 600, -1, 0},
        {"past the right edge, pages with no least width", 940, -1, 1},
        {"just short of the bound, pages with no least width", 640 - 2 - kMinPaneSize - 1,
         640 - 2 - kMinPaneSize - 1, 1},
    };
    for (const Case &c : cases) {
        form->first->setFixedWidth(161);
        form->pages->setMinimumWidth(c.pagesMinimum);
        settle();
        pressSplitter();
        QTest::mouseMove(window(), at(c.x));
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, at(c.x));
        settle();
        EXPECT_EQ(form->width(), 640) << c.name;
        if (c.width >= 0) {
            EXPECT_EQ(form->first->width(), c.width) << c.name;
            continue;
        }
        const int least = c.pagesMinimum ? c.pagesMinimum : form->pages->minimumSizeHint().width();
        EXPECT_EQ(form->pages->width(), std::max(kMinPaneSize, least)) << c.name;
        EXPECT_EQ(form->first->width() + 2 + form->pages->width(), 640) << c.name;
    }
}

// The line inverts exactly its strip of the window, over the tree and over the pages, follows
// the pointer while it is captured outside the splitter, and leaves no trace.
TEST_F(SplitControlTest, LineInvertsItsStripAndLeavesNoTrace)
{
    const QImage before = shown(*form);
    pressSplitter();
    for (int x : {80, 400, 1}) {
        QTest::mouseMove(window(), at(x));
        QImage expected = before;
        const QRect r = strip(x);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int i = r.left(); i <= r.right(); ++i)
                expected.setPixel(i, y, ~before.pixel(i, y) | 0xff000000u);
        EXPECT_TRUE(shown(*form) == expected) << "line at " << x;
    }
    QTest::mouseMove(window(), at(161));
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, at(161));
    EXPECT_EQ(form->first->width(), 161);
    EXPECT_TRUE(shown(*form) == before);
}

TEST_F(SplitControlTest, MovingTheLineRepaintsOnlyItsOldAndNewStrips)
{
    pressSplitter();
    QTest::mouseMove(window(), at(80));
    settle();
    int from = 80;
    for (int x : {81, 300, 120}) {
        Recorder recorder(*form);
        QTest::mouseMove(window(), at(x));
        settle();
        const QRegion outside = recorder.painted - strip(from) - strip(x);
        EXPECT_FALSE(recorder.painted.isEmpty()) << "line to " << x;
        EXPECT_TRUE(outside.isEmpty())
            << "line from " << from << " to " << x << " repainted outside its strips, at x "
            << outside.boundingRect().x() << " width " << outside.boundingRect().width();
        EXPECT_FALSE(recorder.relaidOut) << "line to " << x;
        from = x;
    }
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, at(120));
    settle();
    EXPECT_EQ(form->first->width(), 120);
}

TEST(SplitControlStacked, HorizontalSplitterResizesTheHeight)
{
    SplitForm form(Qt::Vertical);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    settle();
    QWindow *window = form.windowHandle();
    const QPoint press = form.splitter->mapTo(&form, QPoint(form.splitter->width() / 2, 0));
    const QPoint release = form.first->mapTo(&form, QPoint(press.x(), 250));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(window, release);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, release);
    settle();
    EXPECT_EQ(form.first->height(), 250);
    EXPECT_EQ(form.first->width(), form.width());
    EXPECT_EQ(form.pages->y(), 252);
}

} // namespace
