/*
 * Checks message boxes, both the real ones on screen and the scripted ones that answer by
 * themselves, and the guards that turn an exception in a handler into an error box. A script is
 * attached to a widget with setMessageBoxes, and code inside that widget finds it through its
 * parents. ScriptedMessageBoxes then supplies the answers and records what was asked for as long
 * as it lives. The tests of real boxes queue a zero timer first, because the call that shows the
 * box returns only once a button is pressed.
 */
#include "platform/error.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using platform::MessageButton;
using platform::MessageButtons;
using platform::MessageKind;

TEST(MessageBox, EnterAndEscapeFollowTheButtonsPresent)
{
    // Enter takes OK or Yes. Escape takes Cancel if present, otherwise No, otherwise OK; so with
    // OK and Abort it gives OK, and Abort has to be chosen on purpose.
    struct Case {
        const char *name;
        MessageButtons buttons;
        MessageButton enter;
        MessageButton escape;
    };
    const Case cases[] = {
        {"OK", MessageButton::Ok, MessageButton::Ok, MessageButton::Ok},
        {"OK Abort", MessageButton::Ok | MessageButton::Abort, MessageButton::Ok, MessageButton::Ok},
        {"Yes No", MessageButton::Yes | MessageButton::No, MessageButton::Yes, MessageButton::No},
        {"OK Cancel", MessageButton::Ok | MessageButton::Cancel, MessageButton::Ok, MessageButton::Cancel},
        {"Yes No Cancel", MessageButton::Yes | MessageButton::No | MessageButton::Cancel, MessageButton::Yes,
         MessageButton::Cancel},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(platform::defaultButton(c.buttons), c.enter) << c.name;
        EXPECT_EQ(platform::escapeButton(c.buttons), c.escape) << c.name;
    }
}

TEST(MessageBox, TitlesByKind)
{
    EXPECT_EQ(platform::messageTitle(MessageKind::Warning), "Warning");
    EXPECT_EQ(platform::messageTitle(MessageKind::Information), "Information");
    EXPECT_EQ(platform::messageTitle(MessageKind::Confirmation), "Confirm");
}

TEST(MessageBox, ScriptAnswersInOrderThenAsEnterWould)
{
    // With no ScriptedMessageBoxes alive the scripts still answer, with the button Enter would
    // press.
    platform::MessageBoxScripts scripts;
    EXPECT_EQ(scripts.messageBox(MessageKind::Warning, "no script yet", MessageButton::Yes | MessageButton::No),
              MessageButton::Yes);
    // The one scripted No goes to the first question. The two after it find no answer left and get
    // their default button, OK.
    platform::ScriptedMessageBoxes boxes(scripts, {MessageButton::No});
    EXPECT_EQ(scripts.messageBox(MessageKind::Warning, "Delete?", MessageButton::Yes | MessageButton::No),
              MessageButton::No);
    EXPECT_EQ(scripts.messageBox(MessageKind::Confirmation, "Go on?", MessageButton::Ok | MessageButton::Cancel),
              MessageButton::Ok);
    EXPECT_EQ(scripts.messageBox(MessageKind::Information, "Couldn't delete x", MessageButton::Ok, "No room"),
              MessageButton::Ok);
    // Three and not four: the question put before boxes existed is not recorded.
    ASSERT_EQ(boxes.asked().size(), 3);
    EXPECT_EQ(boxes.asked()[0].title, "Warning");
    EXPECT_EQ(boxes.asked()[0].detail, "");
    EXPECT_EQ(boxes.asked()[2].detail, "No room");
    EXPECT_EQ(boxes.texts(), QStringList({"Delete?", "Go on?", "Couldn't delete x"}));
}

TEST(MessageBox, ANestedScriptAnswersWhileItLivesThenTheOuterOneAgain)
{
    platform::MessageBoxScripts scripts;
    // The inner script must leave these answers alone. If its question used up the No, the outer
    // question below would get Abort.
    platform::ScriptedMessageBoxes outer(scripts, {MessageButton::No, MessageButton::Abort});
    {
        platform::ScriptedMessageBoxes inner(scripts, {MessageButton::Yes});
        EXPECT_EQ(scripts.messageBox(MessageKind::Warning, "inner", MessageButton::Yes | MessageButton::No),
                  MessageButton::Yes);
        EXPECT_EQ(inner.texts(), QStringList({"inner"}));
    }
    // The inner object was destroyed at the end of its block, which makes the outer one answer
    // again, from its first answer on.
    EXPECT_EQ(scripts.messageBox(MessageKind::Warning, "outer", MessageButton::Yes | MessageButton::No),
              MessageButton::No);
    EXPECT_EQ(outer.texts(), QStringList({"outer"}));
}

// Each window's boxes reach everything inside it, and only that.
TEST(MessageBox, AnObjectUsesTheBoxesOfItsNearestParentThatHasAny)
{
    // Declared before the widgets that are given their addresses, so they are destroyed after
    // them.
    platform::MessageBoxScripts outer, inner;
    QWidget window;
    QWidget *panel = new QWidget(&window);
    QWidget *dialog = new QWidget(panel);
    QPushButton *button = new QPushButton(dialog);
    QWidget other;
    platform::setMessageBoxes(&window, &outer);
    platform::setMessageBoxes(dialog, &inner);
    // The panel has no boxes of its own and takes the window's; the button stops at the dialog,
    // which is nearer than the window.
    EXPECT_EQ(&platform::messageBoxesOf(panel), &outer);
    EXPECT_EQ(&platform::messageBoxesOf(dialog), &inner);
    EXPECT_EQ(&platform::messageBoxesOf(button), &inner);
    EXPECT_EQ(&platform::messageBoxesOf(&other), &platform::screenMessageBoxes()) << "no window is shown";
}

// The real box: its captions, and what Enter and Escape press in it.
TEST(MessageBox, RealBoxShowsTheCaptionsAndObeysTheKeys)
{
    struct Case {
        const char *name;
        MessageButtons buttons;
        Qt::Key key;
        MessageButton expected;
    };
    const Case cases[] = {
        {"Enter on Yes/No", MessageButton::Yes | MessageButton::No, Qt::Key_Return, MessageButton::Yes},
        {"Escape on Yes/No", MessageButton::Yes | MessageButton::No, Qt::Key_Escape, MessageButton::No},
        {"Escape on OK/Abort", MessageButton::Ok | MessageButton::Abort, Qt::Key_Escape, MessageButton::Ok},
        {"Escape on OK/Cancel", MessageButton::Ok | MessageButton::Cancel, Qt::Key_Escape, MessageButton::Cancel},
        {"Enter on OK/Cancel", MessageButton::Ok | MessageButton::Cancel, Qt::Key_Return, MessageButton::Ok},
    };
    for (const Case &c : cases) {
        QStringList captions;
        // Queued before the box is opened, it runs inside the box's own event loop. The captures
        // by reference hold, because messageBox has not returned by then.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << c.name;
            // The captions are read before the key press, which closes the box.
            for (QAbstractButton *b : box->buttons())
                captions.append(b->text());
            QTest::keyClick(box, c.key);
        });
        EXPECT_EQ(platform::screenMessageBoxes().messageBox(MessageKind::Information, "text", c.buttons), c.expected)
            << c.name;
        for (const QString &caption : captions)
            EXPECT_TRUE(QStringList({"&Yes", "&No", "OK", "Cancel", "&Abort"}).contains(caption)) << c.name;
        // Each case has two buttons; without this count an empty list would pass the loop above.
        EXPECT_EQ(captions.size(), 2) << c.name;
    }
}

TEST(Guard, AnExceptionEndsTheHandlerAndShowsTheErrorBox)
{
    // The error box takes its title from the application name.
    QCoreApplication::setApplicationName("Brindle");
    QWidget window;
    platform::MessageBoxScripts scripts;
    platform::setMessageBoxes(&window, &scripts);
    platform::ScriptedMessageBoxes boxes(scripts);
    bool after = false;
    // The throw leaves the handler at once, so after stays false, and runGuarded returns normally.
    // The message is shown with a full stop added.
    platform::runGuarded(&window, [&] {
        throw platform::Error("'13/45/99' is not a valid date and time");
        after = true;
    });
    EXPECT_FALSE(after);
    ASSERT_EQ(boxes.asked().size(), 1);
    EXPECT_EQ(boxes.asked()[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.asked()[0].title, "Brindle");
    EXPECT_EQ(boxes.asked()[0].text, "'13/45/99' is not a valid date and time.");
    EXPECT_EQ(boxes.asked()[0].buttons, MessageButtons(MessageButton::Ok));
}

TEST(Guard, ConnectedHandlersDropSignalArgumentsTheyDoNotTake)
{
    QPushButton button;
    platform::MessageBoxScripts scripts;
    platform::setMessageBoxes(&button, &scripts);
    platform::ScriptedMessageBoxes boxes(scripts);
    int clicks = 0;
    // clicked carries a bool that this handler does not take. The second click shows that an
    // exception leaves the connection working.
    platform::connectGuarded(&button, &QPushButton::clicked, &button, [&] {
        ++clicks;
        throw std::runtime_error("Disk full");
    });
    button.click();
    button.click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(boxes.texts(), QStringList({"Disk full.", "Disk full."}));
}

// A failure that belongs to no window (an event of an object outside every window) reports into
// the boxes of the window it would stand above.
TEST(Guard, WithoutAContextTheErrorBoxIsThatOfTheShownWindow)
{
    QMainWindow window;
    platform::MessageBoxScripts scripts;
    platform::setMessageBoxes(&window, &scripts);
    platform::ScriptedMessageBoxes boxes(scripts);
    // The window has to be up before the failure, since without a context only a shown window can
    // lead to its boxes.
    window.show();
    QCoreApplication::processEvents();
    platform::runGuarded(nullptr, [] { throw std::runtime_error("Drop failed"); });
    EXPECT_EQ(boxes.texts(), QStringList({"Drop failed."}));
}

TEST(Guard, HookedEventReachesTheControlUnlessTheHandlerAcceptsIt)
{
    QLineEdit edit;
    bool consume = false;
    int seen = 0;
    // The handler runs before the edit gets the key. Qt creates events as accepted, so the hook
    // can't take that initial state for the handler's decision: 'a' arrives although the handler
    // did nothing, while 'b' is swallowed after accept().
    platform::hookEvent<QKeyEvent>(&edit, QEvent::KeyPress, &edit, [&](QKeyEvent *e) {
        ++seen;
        if (consume)
            e->accept();
    });
    QTest::keyClick(&edit, Qt::Key_A);
    consume = true;
    QTest::keyClick(&edit, Qt::Key_B);
    // Two clicks, two calls: the key releases do not reach a hook on KeyPress.
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(edit.text(), "a");
}

// Right after a long operation's cancel dialog has gone no window is active; the box that follows
// (such as "Could not find ") still belongs to the main window, so it stays above it.
TEST(MessageBox, ABoxAskedWhileNoWindowIsActiveBelongsToTheMainWindow)
{
    QMainWindow main;
    main.show();
    QCoreApplication::processEvents();
    // Takes the active window away, so that the box has to find its owner in another way.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QWidget *owner = nullptr;
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        // Read before the key press, as the box is gone afterwards.
        owner = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Return);
    });
    platform::screenMessageBoxes().messageBox(MessageKind::Information, "Could not find *.zzz", MessageButton::Ok);
    EXPECT_EQ(owner, &main);
}

// A per-file question of a running delete, copy or move: the operation's cancel dialog stays on
// top, so the box belongs to it and stands above it instead of behind it.
TEST(MessageBox, ABoxAskedWhileAWindowStaysOnTopBelongsToThatWindow)
{
    QMainWindow main;
    main.show();
    QDialog cancel(&main, Qt::Dialog | Qt::WindowStaysOnTopHint);
    cancel.show();
    // With the main window activated, a choice by active window alone would give main; the window
    // that stays on top has to win.
    main.activateWindow();
    QCoreApplication::processEvents();
    QWidget *owner = nullptr;
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        owner = box->parentWidget();
        // Escape presses OK here, since there is neither Cancel nor No.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    platform::screenMessageBoxes().messageBox(MessageKind::Information, "Couldn't delete /data/x.txt",
                                              MessageButton::Ok | MessageButton::Abort);
    EXPECT_EQ(owner, &cancel);
}
