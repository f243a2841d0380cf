// Help contents from anywhere in the window, the help window's reports, and the About box.
#include "brindle/forms/about_box.h"
#include "brindle/forms/main_form.h"
#include "form_fixture.h"
#include "platform/widgets/help.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Uses `file` as the help file for one test and closes the help window after it.
class HelpFile {
public:
    // The member is initialised before the body runs, so it holds the name from before the change.
    explicit HelpFile(const QString &file) : m_previous(platform::helpFile()) { platform::setHelpFile(file); }
    ~HelpFile()
    {
        // The browser is asked for afresh, as a test may end with none open. Deleting it keeps its
        // text and visibility from reaching the next test.
        if (QTextBrowser *browser = platform::helpBrowser())
            delete browser;
        platform::setHelpFile(m_previous);
    }

private:
    QString m_previous;
};

} // namespace

// Three widgets that handle keys differently, a tree, a list and a button, each get the key while
// they have the focus.
TEST_F(FormFixture, F1AnywhereInTheWindowOpensTheHelpContents)
{
    HelpFile help("Brindle.hlp");
    TMainForm &f = showForm();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    for (QWidget *w : {static_cast<QWidget *>(f.TreeView1), static_cast<QWidget *>(f.ListBox1),
                       static_cast<QWidget *>(f.SearchButton)}) {
        // Without this the window left by the previous pass would satisfy the checks below even if
        // F1 did nothing.
        if (QTextBrowser *browser = platform::helpBrowser())
            delete browser;
        w->setFocus();
        QTest::keyClick(w, Qt::Key_F1);
        QTextBrowser *browser = platform::helpBrowser();
        ASSERT_NE(browser, nullptr) << w->objectName().toStdString();
        EXPECT_TRUE(browser->isVisible());
        EXPECT_TRUE(browser->toPlainText().contains("Brindle Help"));
        EXPECT_TRUE(browser->toPlainText().contains("Choosing the folders to search"));
        // The help window may have taken the activation, and the next widget needs its own window
        // active to get the focus.
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    }
}

TEST_F(FormFixture, ClosingTheWindowEndsTheProgramAlsoWhileTheHelpWindowIsOpen)
{
    HelpFile help("Brindle.hlp");
    TMainForm &f = showForm();
    f.Contents1->trigger();
    ASSERT_TRUE(platform::helpBrowser()->isVisible());
    // The loop ends with the window's close; were the help window to keep it running, the
    // second timer would end it with 1.
    QTimer::singleShot(0, &f, [&] { f.close(); });
    // A local timer rather than a static single shot: it dies with the test, so it can't fire into
    // the event loop of a later one.
    QTimer keptRunning;
    keptRunning.setSingleShot(true);
    QObject::connect(&keptRunning, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    keptRunning.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
}

// Follows the window from the menu action to Escape, checking its place over the main window in
// between.
TEST_F(FormFixture, TheHelpWindowOpensOverTheMainWindowAndEscapeClosesIt)
{
    HelpFile help("Brindle.hlp");
    TMainForm &f = showForm();
    f.move(120, 60);
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.Contents1->trigger();
    QTextBrowser *browser = platform::helpBrowser();
    ASSERT_TRUE(browser->isVisible());
    // Centred on the main window (to a pixel or two: the frame is known only once shown), and
    // moved up only as far as the screen needs.
    EXPECT_LE(std::abs(browser->frameGeometry().center().x() - f.frameGeometry().center().x()), 2);
    const QRect area = f.screen()->availableGeometry();
    // Either the window touches the top of the available area, where it had no room left, or its
    // middle is within 2 pixels of the main window's.
    EXPECT_TRUE(browser->frameGeometry().top() == area.top()
                || std::abs(browser->frameGeometry().center().y() - f.frameGeometry().center().y()) <= 2);

    // The key is sent once the help window is active, so that it is handled there and not by the
    // main window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    QTest::keyClick(browser, Qt::Key_Escape);
    // Passes whether Escape destroys the window or only hides it.
    EXPECT_FALSE(platform::helpBrowser() && platform::helpBrowser()->isVisible());
}

// Needs no main window: the help is called directly, and the HelpFile closes what it opened.
TEST(Help, TheDateFilterTopicIsContextOne)
{
    HelpFile help("Brindle.hlp");
    platform::showHelpContext(1);
    QTextBrowser *browser = platform::helpBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains("The date filter"));
    EXPECT_FALSE(browser->toPlainText().contains("has no topic"));

    // The pointer from the first call is used again, so the second topic has to appear in the same
    // window. The number asked for returns in the message as "context-42".
    platform::showHelpContext(42);
    EXPECT_TRUE(browser->toPlainText().contains("The help file Brindle.hlp has no topic context-42."));
}

// The failure is told in the help window's own text, so a window has to open even when there is no
// document to show.
TEST(Help, AMissingDocumentIsReportedByTheHelpWindow)
{
    HelpFile help("Nowhere.hlp");
    platform::showHelpContents();
    QTextBrowser *browser = platform::helpBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_TRUE(browser->toPlainText().contains("Cannot open the help file Nowhere.hlp"));
}

TEST_F(FormFixture, AboutShowsAFreshBoxWithTheSameTextsEachTime)
{
    TMainForm &f = showForm();
    QList<QStringList> seen;
    for (int i = 0; i < 2; ++i) {
        // Queued before the trigger, because the box is modal and trigger() returns only after it
        // has closed. The timer fires inside the box's own event loop, reads it and clicks the
        // button that ends it.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<TAboutBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "About");
            EXPECT_EQ(box->size(), QSize(324, 255));
            EXPECT_EQ(box->Button1->geometry(), QRect(119, 224, 75, 25));
            EXPECT_EQ(box->ProgramIcon->geometry(), QRect(232, 24, 33, 33));
            // The order counts: the checks at the end read the product name at index 0 and the
            // version at index 1.
            seen.append({box->ProductName->text(), box->Version->text(), box->Copyright->text(),
                         box->Label1->text(), box->Label2->text(), box->Label4->text(), box->Label3->text()});
            box->Button1->click();
        });
        f.About1->trigger();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0][0], "Brindle");
    EXPECT_EQ(seen[0][1], "Version 1.0");
    // A box that was merely hidden would still be found among the form's children, so zero shows
    // that both were deleted.
    EXPECT_EQ(f.findChildren<TAboutBox *>().size(), 0) << "nothing of a box survives its use";
}
