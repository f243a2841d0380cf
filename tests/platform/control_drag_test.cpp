#include "platform/widgets/control_drag.h"
#include "support/scripted_drag.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testsupport::ScriptedDrag;
using testsupport::dragFrom;

namespace {

// A window with a drag source, a drop target that accepts in its left half, and a label that
// takes no drops; each drag over the target is written down.
class ControlDragTest : public ::testing::Test {
protected:
    ControlDragTest()
    {
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *w : {static_cast<QWidget *>(source), static_cast<QWidget *>(target), static_cast<QWidget *>(label)})
            layout->addWidget(w);
        source->setMinimumSize(100, 40);
        target->setMinimumSize(100, 40);
        platform::addDropTarget(target, &window, {
            .over = [this](QWidget *from, QPoint pos) {
                overs.append({from, pos});
                return pos.x() < target->width() / 2;
            },
            .drop = [this](QWidget *from, QPoint pos) {
                EXPECT_FALSE(dragRunning) << "the drop waits for the drag to end";
                drops.append({from, pos});
            },
            .leave = [this] { ++leaves; },
        });
        window.show();
        QApplication::processEvents();
    }

    // Arms a drag of `source` from each left press, as a control's press handler does.
    void armFromPresses(QWidget *from)
    {
        struct Armer : QObject {
            using QObject::QObject;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
                    platform::beginDrag(static_cast<QWidget *>(o), static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
                return false;
            }
        };
        from->installEventFilter(new Armer(from));
    }

    // A mouse event on the source at `pos`, with `held` the buttons down after it.
    void send(QEvent::Type type, QPoint pos, Qt::MouseButtons held)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(pos), QPointF(source->mapToGlobal(pos)), button, held, Qt::NoModifier);
        QApplication::sendEvent(source, &event);
    }

    QPoint accepting() const { return {10, 10}; }
    QPoint refusing() const { return {target->width() - 10, 10}; }

    QWidget window;
    QPushButton *source = new QPushButton("source");
    QPushButton *target = new QPushButton("target");
    QLabel *label = new QLabel("label");
    QList<std::pair<QWidget *, QPoint>> overs;
    QList<std::pair<QWidget *, QPoint>> drops;
    int leaves = 0;
    bool dragRunning = false;
};

} // namespace

TEST_F(ControlDragTest, BeginsOnlyPastTheDragDistanceWithTheLeftButtonFromAnArmedSource)
{
    const auto noScript = [](ScriptedDrag &) {};
    EXPECT_FALSE(dragFrom(source, {5, 5}, noScript)) << "a press that arms nothing";
    armFromPresses(source);
    EXPECT_FALSE(dragFrom(source, {5, 5}, noScript, Qt::RightButton));
    EXPECT_TRUE(dragFrom(source, {5, 5}, noScript));

    // A small move is still a click; the release ends the armed drag.
    bool began = false;
    platform::setDragExecForTesting([&](QDrag *, Qt::DropActions) { return began = true, Qt::IgnoreAction; });
    send(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    send(QEvent::MouseMove, {6, 6}, Qt::LeftButton);
    EXPECT_FALSE(began);
    send(QEvent::MouseButtonRelease, {6, 6}, Qt::NoButton);
    send(QEvent::MouseMove, {6, 60}, Qt::LeftButton);
    EXPECT_FALSE(began);
    platform::setDragExecForTesting({});
}

TEST_F(ControlDragTest, TargetsAnswerByPositionAndTheDropComesOnceTheDragHasEnded)
{
    armFromPresses(source);
    ASSERT_TRUE(dragFrom(source, {5, 5}, [&](ScriptedDrag &drag) {
        dragRunning = true;
        EXPECT_FALSE(drag.moveTo(label, {5, 5})) << "a place that takes no drops";
        EXPECT_FALSE(drag.moveTo(target, refusing()));
        EXPECT_TRUE(drag.drag()->dragCursor(Qt::CopyAction).isNull()) << "the no-drop pointer";
        EXPECT_TRUE(drag.moveTo(target, accepting()));
        EXPECT_FALSE(drag.drag()->dragCursor(Qt::CopyAction).isNull()) << "the arrow";
        EXPECT_EQ(drag.release(), Qt::CopyAction);
        dragRunning = false;
    }));
    ASSERT_FALSE(overs.isEmpty());
    EXPECT_EQ(overs.last(), (std::pair<QWidget *, QPoint>(source, accepting())));
    EXPECT_EQ(drops, (QList<std::pair<QWidget *, QPoint>>{{source, accepting()}}));
    EXPECT_EQ(leaves, 1) << "the drop ends the target's highlight";
}

TEST_F(ControlDragTest, RefusedPlacesEscapeAndLeavingTheWindowDropNothing)
{
    armFromPresses(source);
    const std::function<void(ScriptedDrag &)> endings[] = {
        [&](ScriptedDrag &drag) { drag.moveTo(target, refusing()), drag.release(); },
        [&](ScriptedDrag &drag) { drag.moveTo(target, accepting()), drag.cancel(); },
        [&](ScriptedDrag &drag) { drag.moveTo(target, accepting()), drag.leaveWindow(), drag.release(Qt::CopyAction); },
    };
    for (const auto &ending : endings) {
        leaves = 0;
        ASSERT_TRUE(dragFrom(source, {5, 5}, ending));
        EXPECT_EQ(leaves, 1) << "the highlight goes";
    }
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(ControlDragTest, TheDragCarriesItsSourceAndTheDataOfADragOut)
{
    armFromPresses(source);
    platform::allowDragOut(source, [] {
        auto *data = new QMimeData;
        data->setText("out");
        return data;
    });
    ASSERT_TRUE(dragFrom(source, {5, 5}, [&](ScriptedDrag &drag) {
        EXPECT_EQ(drag.drag()->source(), source);
        EXPECT_EQ(drag.drag()->mimeData()->text(), "out");
        EXPECT_EQ(drag.drag()->mimeData()->formats().size(), 2) << "the text and the private type";
        drag.leaveWindow();
        EXPECT_EQ(drag.release(Qt::CopyAction), Qt::CopyAction);
    }));
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(ControlDragTest, OnlyAControlOfTheTargetsOwnWindowIsTaken)
{
    // Another program offering the same data, and a control of another window of this one.
    QWidget other;
    auto *stranger = new QPushButton("stranger", &other);
    other.show();
    armFromPresses(source);
    armFromPresses(stranger);
    ASSERT_TRUE(dragFrom(source, {5, 5}, [&](ScriptedDrag &drag) {
        QMimeData copy;
        for (const QString &format : drag.drag()->mimeData()->formats())
            copy.setData(format, drag.drag()->mimeData()->data(format));
        drag.offer(&copy);
        EXPECT_FALSE(drag.moveTo(target, accepting()));
        EXPECT_EQ(drag.release(), Qt::IgnoreAction);
    }));
    ASSERT_TRUE(dragFrom(stranger, {5, 5}, [&](ScriptedDrag &drag) {
        EXPECT_FALSE(drag.moveTo(target, accepting()));
        drag.release();
    }));
    EXPECT_TRUE(overs.isEmpty());
    EXPECT_TRUE(drops.isEmpty());
}
