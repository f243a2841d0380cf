// Commands beside a file system that does not answer: while one waits, no other that acts on
// files or searches begins, and those show disabled; a delete's or trash's call that answers
// after Cancel still takes its row away, and the file count follows.
#include "result_list_fixture.h"

#include "brindle/forms/cancel_dlg.h"
#include "brindle/logic/rename_target.h"
#include "brindle/logic/result_model.h"
#include "platform/widgets/message_box.h"
#include "support/stuck_calls.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using platform::MessageButton;
using platform::ScriptedMessageBoxes;

namespace {

class CommandWaitsTest : public ResultListFixture {
protected:
    // Renames the file of row `row` to `name`, as a confirmed caption edit does.
    void rename(int row, const QByteArray &name)
    {
        TMainForm &f = form();
        QString text = QString::fromUtf8(path(name));
        f.ListView1Edited({f.ListView1Items->idAt(row), row, f.ListView1Items->pathAt(row), f.ListView1Items->identityAt(row)},
                          text);
    }
};

} // namespace

TEST_F(CommandWaitsTest, WhileARenameWaitsNoOtherFileCommandBeginsAndTheyShowDisabled)
{
    TMainForm &f = form();
    addRows({"a", "stuck"});
    select({0});
    f.UpdateButtons();
    auto *entry = new QListWidgetItem(QString::fromUtf8(root()), f.ListBox1);
    entry->setData(brindle::BytesRole, root());
    f.Copy1Click();
    f.UpdateButtons();
    ASSERT_TRUE(f.DeleteButton->isEnabled());
    ASSERT_TRUE(f.SearchButton->isEnabled());

    StuckCalls stuck("dir/stuck");
    QStringList asked;
    bool checked = false;
    const auto meanwhile = stuck.whenHeld([&] {
        ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes, MessageButton::Yes, MessageButton::Yes});
        for (QPushButton *button : {f.SearchButton, f.DeleteButton, f.PasteButton})
            EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
        EXPECT_TRUE(f.CopyButton->isEnabled()) << "Copy only fills the copy list";
        f.File1Click();
        f.Edit1Click();
        f.updateDesktopCommands();
        for (QAction *action : {f.Delete1, f.Paste1, f.Open1, f.OpenContainingFolder1, f.MoveToTrash1, f.ExportResults1})
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        // Nor do the commands begin when called all the same (a key, a drop).
        f.SearchButtonClick();
        f.DeleteButtonClick();
        f.MoveToTrash1Click();
        f.CopyMove(brindle::Transfer::Copy);
        f.CopyPaste(brindle::Transfer::Move);
        f.Open1Click();
        f.ExportResults1Click();
        f.Undo1Click();
        asked = boxes.texts();
        checked = true;
        stuck.release();
    });
    rename(1, "renamed");
    EXPECT_TRUE(checked);
    EXPECT_EQ(asked, QStringList()) << "no command asked its first question";
    EXPECT_TRUE(exists(path("a")));
    EXPECT_TRUE(exists(path("renamed")));
    EXPECT_EQ(f.ListView1Items->rowCount(), 2) << "no search began";
    for (QPushButton *button : {f.SearchButton, f.DeleteButton, f.PasteButton})
        EXPECT_TRUE(button->isEnabled()) << "after the wait, " << button->text().toStdString() << " shows its rule again";
}

TEST_F(CommandWaitsTest, ADeleteThatAnswersAfterCancelStillTakesItsRowAndTheCountFollows)
{
    for (const bool trash : {false, true}) {
        SCOPED_TRACE(trash ? "trash" : "delete");
        TMainForm &f = form();
        f.ListView1Items->clear();
        addRows({"a", "stuck", "c"});
        select({0, 1, 2});
        {
            StuckCalls stuck("dir/stuck", 1); // the call begins, then the file system stops answering
            const auto cancel = stuck.whenHeld([] { cancelDialog()->Button1->click(); });
            ScriptedMessageBoxes boxes(messageBoxes(), {MessageButton::Yes});
            if (trash)
                f.MoveToTrash1Click();
            else
                f.DeleteButtonClick();
            EXPECT_EQ(stuck.held(), 1);
            EXPECT_EQ(f.ListView1Items->rowCount(), 2) << "c went, the walk stopped at the file that did not answer";
            EXPECT_EQ(f.statusText(brindle::StatusPanel::FileCount), " Files: 2");
        } // the file system answers
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.ListView1Items->rowCount() == 1; }));
        EXPECT_FALSE(exists(path("stuck")));
        EXPECT_EQ(f.ListView1Items->pathAt(0), path("a"));
        EXPECT_EQ(f.statusText(brindle::StatusPanel::FileCount), " Files: 1");
    }
}
