// Found files handed to the desktop: Open, Open Containing Folder, Copy Path, the drag out of the
// window, Move to Trash, and the menu entries and keys of these commands.
#include "brindle/cancel_dlg.h"
#include "brindle/desktop_launcher.h"
#include "brindle/logic/event_pump.h"
#include "brindle/logic/result_model.h"
#include "brindle/main_form.h"
#include "form_fixture.h"
#include "platform/widgets/control_drag.h"
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <utility>

using platform::MessageButton;
using platform::MessageKind;

namespace {

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

QString text(const QByteArray &path)
{
    return QString::fromUtf8(path);
}

} // namespace

class DesktopCommandsTest : public FormFixture {
protected:
    DesktopCommandsTest()
    {
        brindle::EventPump::setPumpOnEveryPollForTesting(true);
        // The launcher records what would have started; no program starts.
        brindle::setDesktopLauncherForTesting(brindle::DesktopLauncher{
            .openUrl = [this](const QUrl &url) {
                m_opened.append(url.toEncoded());
                return m_openSucceeds;
            },
            .showItems = [this](const QStringList &uris, std::function<void()> noAnswer) {
                m_shown.append(uris);
                if (!m_fileManagerAnswers)
                    noAnswer();
            },
        });
    }
    ~DesktopCommandsTest() override
    {
        brindle::setDesktopLauncherForTesting(std::nullopt);
        brindle::EventPump::setPumpOnEveryPollForTesting(false);
    }

    TMainForm &form()
    {
        TMainForm &f = showFilesFound();
        if (!std::exchange(m_activated, true)) {
            f.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        }
        return f;
    }

    QByteArray path(const QByteArray &name) const { return root() + "/dir/" + name; }
    QByteArray url(const QByteArray &name) const { return "file://" + path(name).toPercentEncoding("/"); }

    // Makes the files `names` in one folder and a row for each.
    void addRows(const QList<QByteArray> &names)
    {
        TMainForm &f = form();
        mkdir("dir");
        for (const QByteArray &name : names) {
            touch("dir/" + name);
            f.ListView1Items->append(path(name), {1.0, 2.0, 3.0});
        }
        f.ListView1Items->flush();
    }

    void select(std::initializer_list<int> rows)
    {
        TMainForm &f = form();
        for (const int row : rows)
            f.ListView1->selectionModel()->select(f.ListView1Items->index(row, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QPoint rowCentre(int row)
    {
        return form().ListView1->visualRect(form().ListView1Items->index(row, 0)).center();
    }

    QLineEdit *editor()
    {
        TMainForm &f = form();
        return qobject_cast<QLineEdit *>(f.ListView1->indexWidget(f.ListView1->currentIndex()));
    }

    QList<QByteArray> m_opened;
    QList<QStringList> m_shown;
    bool m_openSucceeds = true;
    bool m_fileManagerAnswers = true;
    bool m_activated = false;
};

TEST_F(DesktopCommandsTest, OpenHandsEachSelectedFileToTheDesktopFromTheTop)
{
    TMainForm &f = form();
    addRows({"a.txt", "caf\xe9.txt", "c d.txt"});
    select({2, 1});
    platform::ScriptedMessageBoxes boxes;
    f.Open1Click();
    EXPECT_TRUE(boxes.asked().isEmpty());
    // A name that is not UTF-8 keeps its byte in the URL.
    EXPECT_EQ(m_opened, QList<QByteArray>({url("caf\xe9.txt"), url("c d.txt")}));
    EXPECT_TRUE(m_opened[0].endsWith("/dir/caf%E9.txt"));
    EXPECT_TRUE(m_opened[1].endsWith("/dir/c%20d.txt"));
}

TEST_F(DesktopCommandsTest, OpenAsksFirstAboveTenFiles)
{
    TMainForm &f = form();
    QList<QByteArray> names;
    for (int i = 0; i < 11; ++i)
        names << "f" + QByteArray::number(i);
    addRows(names);
    for (int i = 0; i < 10; ++i)
        select({i});
    {
        platform::ScriptedMessageBoxes boxes;
        f.Open1Click();
        EXPECT_TRUE(boxes.asked().isEmpty()) << "ten open without a question";
        EXPECT_EQ(m_opened.size(), 10);
    }
    select({10});
    for (const MessageButton answer : {MessageButton::No, MessageButton::Yes}) {
        m_opened.clear();
        platform::ScriptedMessageBoxes boxes({answer});
        f.Open1Click();
        ASSERT_EQ(boxes.asked().size(), 1);
        EXPECT_EQ(boxes.asked()[0].kind, MessageKind::Confirmation);
        EXPECT_EQ(boxes.asked()[0].text, "Do you wish to open 11 selected files ?");
        EXPECT_EQ(boxes.asked()[0].buttons, MessageButton::Yes | MessageButton::No);
        EXPECT_EQ(m_opened.size(), answer == MessageButton::Yes ? 11 : 0);
    }
}

TEST_F(DesktopCommandsTest, AVanishedFileIsNamedAndNothingChanges)
{
    TMainForm &f = form();
    addRows({"a", "gone", "c"});
    ::unlink(path("gone").constData());
    select({0, 1, 2});
    {
        platform::ScriptedMessageBoxes boxes({MessageButton::Ok});
        f.Open1Click();
        EXPECT_EQ(boxes.texts(), QStringList({"Couldn't open " + text(path("gone")) + ", the file no longer exists"}));
        EXPECT_EQ(boxes.asked()[0].kind, MessageKind::Information);
        EXPECT_EQ(boxes.asked()[0].buttons, MessageButton::Ok | MessageButton::Abort);
        EXPECT_EQ(m_opened, QList<QByteArray>({url("a"), url("c")}));
    }
    {
        m_opened.clear();
        platform::ScriptedMessageBoxes boxes({MessageButton::Abort});
        f.Open1Click();
        EXPECT_EQ(m_opened, QList<QByteArray>({url("a")})) << "Abort opens no more";
    }
    EXPECT_EQ(f.ListView1Items->rowCount(), 3);
    EXPECT_EQ(f.selectedResultCount(), 3);

    m_opened.clear();
    m_openSucceeds = false;
    f.ListView1->clearSelection();
    select({0});
    platform::ScriptedMessageBoxes boxes;
    f.Open1Click();
    EXPECT_EQ(boxes.texts(), QStringList({"Couldn't open " + text(path("a"))})) << "no application took it";
}

TEST_F(DesktopCommandsTest, EnterAndADoubleClickOpenButADoubleClickNeverEdits)
{
    TMainForm &f = form();
    addRows({"a", "b", "c"});
    select({1});
    f.ListView1->setFocus();
    QTest::keyClick(f.ListView1, Qt::Key_Return);
    EXPECT_EQ(m_opened, QList<QByteArray>({url("b")}));

    // A double click is a click and a second press soon after it.
    const auto doubleClick = [&](int row) {
        QTest::mouseClick(f.ListView1->viewport(), Qt::LeftButton, {}, rowCentre(row));
        QTest::mouseDClick(f.ListView1->viewport(), Qt::LeftButton, {}, rowCentre(row));
    };
    // On the one selected row, where a slow second click would edit the caption; and on another
    // row, which it selects and opens alone.
    for (const int row : {1, 2}) {
        m_opened.clear();
        doubleClick(row);
        EXPECT_EQ(m_opened, QList<QByteArray>({url(row == 1 ? "b" : "c")})) << row;
        QTest::qWait(QApplication::doubleClickInterval() * 3);
        EXPECT_EQ(editor(), nullptr) << row;
    }
}
