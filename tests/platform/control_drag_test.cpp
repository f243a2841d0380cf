/*
 * Drives drags from a list view to a drop target without a real pointer and checks when they
 * begin, what they carry, who may drop and when the drop arrives. The fixture puts source, target
 * and label in one window and records what the target's callbacks receive. A test first enables
 * drags on a view, which puts the scripted runner in place of the real drag loop, and then calls
 * dragFrom with a script that moves, releases or cancels. The script runs while the drag is under
 * way, so checks on the drag itself belong inside it and checks on the drop come after dragFrom
 * returns.
 */
#include "platform/widgets/control_drag.h"
#include "support/scripted_drag.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringListModel>
#include <QStyle>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using testsupport::ScriptedDrag;

namespace {

// Rows whose drag offers other programs the text "out".
class OutModel : public QStringListModel {
public:
    using QStringListModel::QStringListModel;
    // Hands out a new object on each call, as Qt expects of a model: the caller takes ownership.
    QMimeData *mimeData(const QModelIndexList &) const override
    {
        auto *data = new QMimeData;
        data->setText("out");
        return data;
    }
};

using SourceView = platform::DragView<QListView>;

// A window with a list to drag from, a drop target that accepts in its left half, and a label
// that takes no drops; each drag over the target is written down.
class ControlDragTest : public ::testing::Test {
protected:
    ControlDragTest()
    {
        auto *layout = new QVBoxLayout(&window);
        // Adding the widgets to the layout makes the window their parent, and so their owner,
        // which is why the fixture never deletes them. The casts give the braced list a single
        // element type.
        for (QWidget *w : {static_cast<QWidget *>(source), static_cast<QWidget *>(target), static_cast<QWidget *>(label)})
            layout->addWidget(w);
        source->setModel(&rows);
        // Lets both rows be selected at once, which the small-move check needs to see a click
        // reduce the selection to one.
        source->setSelectionMode(QAbstractItemView::ExtendedSelection);
        source->setMinimumSize(100, 80);
        // At least 100 wide, so the two test points fall on different sides of the middle: x = 10
        // is below 50 and accepted, x = 90 is not.
        target->setMinimumSize(100, 40);
        platform::addDropTarget(target, &window, {
            .over = [this](QWidget *from, QPoint pos) {
                // Written down before the answer is given, so refused positions are recorded too.
                overs.append({from, pos});
                return pos.x() < target->width() / 2;
            },
            .drop = [this](QWidget *from, QPoint pos) {
                // Tells something only in a test whose script sets dragRunning; elsewhere the flag
                // stays false.
                EXPECT_FALSE(dragRunning) << "the drop waits for the drag to end";
                drops.append({from, pos});
            },
            .leave = [this] { ++leaves; },
        });
        // Shown and laid out before any test starts, because the row positions and the target's
        // width are read from the real geometry.
        window.show();
        QApplication::processEvents();
    }

    // Lets `view` start drags, run by the scripts, counted in `begun`.
    void enableDrags(SourceView *view, bool offersItems = true)
    {
        // The runner is wrapped so that `begun` counts the drags that really started, not the
        // attempts. Calling this again on a view replaces its settings, which the test of the
        // carried data relies on.
        view->setDragSource({.image = view->style()->standardIcon(QStyle::SP_FileIcon),
                             .run = [this, run = drags.runner()](QDrag *drag, Qt::DropActions actions) {
                                 ++begun;
                                 return run(drag, actions);
                             },
                             .offersItems = offersItems});
    }

    bool dragFrom(SourceView *view, const std::function<void(ScriptedDrag &)> &script,
                  Qt::MouseButton button = Qt::LeftButton)
    {
        // Presses on the centre of the first row, in viewport coordinates. The result tells
        // whether the gesture began a drag; if not, the script has nothing to act on.
        return drags.dragFrom(view->viewport(), onRow(view), script, button);
    }

    // A mouse event on the source's first row, `offset` from its centre, with `held` the buttons
    // down after it.
    void send(QEvent::Type type, QPoint offset, Qt::MouseButtons held)
    {
        // Qt gives a move no button of its own; the buttons that are down travel in `held`. A
        // release is the reverse: it names the left button while `held` is already empty.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const QPoint pos = onRow(source) + offset;
        QMouseEvent event(type, QPointF(pos), QPointF(source->viewport()->mapToGlobal(pos)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(source->viewport(), &event);
    }

    static QPoint onRow(const QListView *view) { return view->visualRect(view->model()->index(0, 0)).center(); }
    QPoint accepting() const { return {10, 10}; }
    QPoint refusing() const { return {target->width() - 10, 10}; }

    testsupport::DragScripts drags;
    // Declared before the window, so it is destroyed after it and the view never outlives its
    // model.
    OutModel rows{QStringList{"first", "second"}};
    QWidget window;
    SourceView *source = new SourceView;
    QPushButton *target = new QPushButton("target");
    QLabel *label = new QLabel("label");
    // The widget is the one the drag came from, and the point is in the target's coordinates.
    QList<std::pair<QWidget *, QPoint>> overs;
    QList<std::pair<QWidget *, QPoint>> drops;
    int leaves = 0;
    int begun = 0;
    bool dragRunning = false;
};

} // namespace

TEST_F(ControlDragTest, BeginsOnlyPastTheDragDistanceWithTheLeftButtonOnAnItem)
{
    const auto noScript = [](ScriptedDrag &) {};
    EXPECT_FALSE(dragFrom(source, noScript)) << "a view whose drags are not enabled";
    enableDrags(source);
    EXPECT_FALSE(dragFrom(source, noScript, Qt::RightButton));
    EXPECT_FALSE(drags.dragFrom(source->viewport(), onRow(source) + QPoint(0, 60), noScript)) << "below the rows";
    EXPECT_TRUE(dragFrom(source, noScript));
    // Of the attempts so far, just the left-button one on a row has reached the runner.
    EXPECT_EQ(begun, 1);

    // A small move is still a click, which selects its row alone.
    source->selectAll();
    // Both rows are selected at this point and the press lands on one of them, so ending with the
    // first row alone shows that the click was still carried through to its release.
    send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    send(QEvent::MouseMove, {1, 1}, Qt::LeftButton);
    send(QEvent::MouseMove, {2, 2}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {2, 2}, Qt::NoButton);
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(source->selectionModel()->selectedIndexes(), QModelIndexList{rows.index(0, 0)});
}

TEST_F(ControlDragTest, TargetsAnswerByPositionAndTheDropComesOnceTheDragHasEnded)
{
    enableDrags(source);
    ASSERT_TRUE(dragFrom(source, [&](ScriptedDrag &drag) {
        dragRunning = true;
        EXPECT_FALSE(drag.moveTo(label, {5, 5})) << "a place that takes no drops";
        EXPECT_FALSE(drag.moveTo(target, refusing()));
        EXPECT_TRUE(drag.drag()->dragCursor(Qt::CopyAction).isNull()) << "the no-drop pointer";
        EXPECT_TRUE(drag.moveTo(target, accepting()));
        EXPECT_FALSE(drag.drag()->dragCursor(Qt::CopyAction).isNull()) << "the arrow";
        EXPECT_EQ(drag.release(), Qt::CopyAction);
        // Cleared as the script's last step, so a drop delivered during the release would still
        // find the flag set and fail the check in the fixture.
        dragRunning = false;
    }));
    // Stops the test here if nothing was recorded, since last() must not be called on an empty
    // list.
    ASSERT_FALSE(overs.isEmpty());
    EXPECT_EQ(overs.last(), (std::pair<QWidget *, QPoint>(source, accepting())));
    EXPECT_EQ(drops, (QList<std::pair<QWidget *, QPoint>>{{source, accepting()}}));
    EXPECT_EQ(leaves, 1) << "the drop ends the target's highlight";
}

TEST_F(ControlDragTest, RefusedPlacesEscapeAndLeavingTheWindowDropNothing)
{
    enableDrags(source);
    // The three ways to end without a drop: released where the target refuses, cancelled over an
    // accepting place, and taken outside the window, where release is given the action the other
    // side reports.
    const std::function<void(ScriptedDrag &)> endings[] = {
        [&](ScriptedDrag &drag) { drag.moveTo(target, refusing()), drag.release(); },
        [&](ScriptedDrag &drag) { drag.moveTo(target, accepting()), drag.cancel(); },
        [&](ScriptedDrag &drag) { drag.moveTo(target, accepting()), drag.leaveWindow(), drag.release(Qt::CopyAction); },
    };
    for (const auto &ending : endings) {
        // Counted afresh for each ending, while `drops` is left to gather over all three and is
        // checked once at the end.
        leaves = 0;
        ASSERT_TRUE(dragFrom(source, ending));
        EXPECT_EQ(leaves, 1) << "the highlight goes";
    }
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(ControlDragTest, TheDragCarriesItsSourceItsIconAndTheModelsData)
{
    for (const bool offersItems : {true, false}) {
        enableDrags(source, offersItems);
        ASSERT_TRUE(dragFrom(source, [&](ScriptedDrag &drag) {
            EXPECT_EQ(drag.drag()->source(), source);
            EXPECT_FALSE(drag.drag()->pixmap().isNull());
            const QMimeData *data = drag.drag()->mimeData();
            EXPECT_EQ(data->text(), offersItems ? "out" : "");
            // With items offered there are two formats, the model's text and the private one;
            // without them the private one alone remains, so the drag still works inside the
            // window.
            EXPECT_EQ(data->formats().size(), offersItems ? 2 : 1) << "the text, and the private type";
            drag.leaveWindow();
            EXPECT_EQ(drag.release(Qt::CopyAction), Qt::CopyAction);
        }));
    }
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(ControlDragTest, OnlyAControlOfTheTargetsOwnWindowIsTaken)
{
    // Another program offering the same data, and a control of another window of this one.
    QWidget other;
    auto *stranger = new SourceView(&other);
    stranger->setModel(&rows);
    other.show();
    enableDrags(source);
    enableDrags(stranger);
    ASSERT_TRUE(dragFrom(source, [&](ScriptedDrag &drag) {
        QMimeData copy;
        // Copies each format, the private one included, so the refusal cannot come from missing
        // data: what differs is that this object is not the running drag's own.
        for (const QString &format : drag.drag()->mimeData()->formats())
            copy.setData(format, drag.drag()->mimeData()->data(format));
        drag.offer(&copy);
        EXPECT_FALSE(drag.moveTo(target, accepting()));
        EXPECT_EQ(drag.release(), Qt::IgnoreAction);
    }));
    // Here the data is genuine, but the view belongs to another window than the one the target was
    // registered with.
    ASSERT_TRUE(dragFrom(stranger, [&](ScriptedDrag &drag) {
        EXPECT_FALSE(drag.moveTo(target, accepting()));
        drag.release();
    }));
    // Both drags were turned away before the target's `over` callback was asked, so a callback
    // need not check for strangers itself.
    EXPECT_TRUE(overs.isEmpty());
    EXPECT_TRUE(drops.isEmpty());
}
