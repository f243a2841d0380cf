// The More Criteria in the window: the dialog, the summary line, the registry, and the same rows
// as `Brindle --list`.
#include "brindle/forms/more_criteria_dlg.h"
#include "brindle/logic/criteria_settings.h"
#include "brindle/logic/list_command.h"
#include "brindle/logic/result_model.h"

#include "form_fixture.h"

#include "platform/time/date_time.h"
#include "platform/widgets/report_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// The two helpers sit at the ends of a search: one puts a folder into the directory list directly,
// the other reads the paths found, in row order.
class MoreCriteriaTest : public FormFixture {
protected:
    void list(TMainForm &form, const QByteArray &path)
    {
        auto *item = new QListWidgetItem(QString::fromUtf8(path), form.ListBox1);
        // The path is kept as raw bytes beside the text, because fromUtf8() replaces bytes that
        // are not valid UTF-8 and the shown text could then no longer name the folder.
        item->setData(brindle::BytesRole, path);
    }

    static QList<QByteArray> rowsOf(TMainForm &form)
    {
        QList<QByteArray> paths;
        for (int i = 0; i < form.ListView1Items->rowCount(); ++i)
            paths.append(form.ListView1Items->rowAt(i).path);
        return paths;
    }
};

} // namespace

TEST_F(MoreCriteriaTest, WindowAndListFindTheSameRows)
{
    // The tree is built so that the option sets divide it. With "<" "4001" the hidden four.png of
    // 4000 bytes stays and one.jpg of 5000 goes, while six.jpg drops out with its excluded folder
    // b.bak.
    mkdir("a/.hidden");
    mkdir("a/node_modules/deep");
    mkdir("b.bak");
    writeFile("one.jpg", QByteArray(5000, 'x'));
    writeFile("two.png", "x");
    writeFile("a/three.jpg", QByteArray(2000, 'x'));
    writeFile("a/.hidden/four.png", QByteArray(4000, 'x'));
    writeFile("a/node_modules/deep/five.jpg", QByteArray(3000, 'x'));
    writeFile("b.bak/six.jpg", QByteArray(3000, 'x'));
    // Scripted "Could not find" boxes answer a search that finds nothing.
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    TMainForm &form = showForm();
    list(form, root());
    const QList<QList<QByteArray>> optionSets = {
        {"--name", "*.jpg;*.png"},
        {"--name", "*.jpg;*.png", "--size", ">=", "2K", "--exclude", "node_modules"},
        {"--name", "*.*", "--hidden", "--exclude", "*.bak", "--size", "<", "4001"},
        {"--name", "*.jpg", "--no-subfolders"},
        {"--name", "*.png", "--written", ">", "2000-01-01", "--hidden"},
        {"--name", "*.none"},
    };
    const int today = int(*platform::fromQDate(QDate::currentDate()));
    for (const QList<QByteArray> &options : optionSets) {
        const brindle::ListParse parse = brindle::parseListArguments(QList<QByteArray>(options) << root());
        ASSERT_TRUE(parse.error.isEmpty()) << parse.error.toStdString();
        QByteArray printed;
        brindle::runList(parse.options, {root()}, today, {[&](const QByteArray &t) { printed += t; }, [](const QByteArray &) {}});
        // A newline at the end of the output makes split() return an empty last element, and empty
        // output gives a single empty one. Removing them makes the list comparable with the rows.
        QList<QByteArray> listed = printed.split('\n');
        listed.removeAll(QByteArray());

        // The window gets the options as the command line parsed them, so the comparison is of the
        // two searches, not of two ways to enter the criteria.
        form.setSearch(parse.options.patterns, parse.options.subfolders, parse.options.criteria);
        // The rows are read right after this call, so the search has to be complete when it
        // returns.
        form.SearchButtonClick();
        EXPECT_EQ(rowsOf(form), listed) << options.join(' ').toStdString();
    }
    EXPECT_EQ(rowsOf(form), QList<QByteArray>());
}

TEST_F(MoreCriteriaTest, SummaryLineShowsWhileACriterionIsActiveAndGoesWithReset)
{
    TMainForm &form = showForm();
    EXPECT_TRUE(form.CriteriaSummaryPanel->isHidden());
    const QRect listBefore = form.ListBox1->geometry();

    // The dialog opens from the button; its fields are filled in and OK applies them.
    QTimer::singleShot(0, [] {
        // Runs in the event loop of the open dialog. The timer has to be set before the click,
        // which does not return until the dialog closes.
        auto *dialog = qobject_cast<TMoreCriteriaDlg *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->MinSizeEdit->setText("100 MB");
        // The closing newline leaves an empty last line, which must not become an exclusion: the
        // summary below names just two.
        dialog->ExclusionsMemo->setPlainText(".git\nnode_modules\n");
        dialog->OKButton->click();
    });
    form.MoreCriteriaButton->click();
    EXPECT_FALSE(form.CriteriaSummaryPanel->isHidden());
    EXPECT_EQ(form.CriteriaSummaryLabel->text(), "Also: size ≥ 100 MB; not in .git, node_modules");
    // Only the corner is compared: the summary may take height from the list but must not push it
    // down.
    EXPECT_EQ(form.ListBox1->geometry().topLeft(), listBefore.topLeft());

    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<TMoreCriteriaDlg *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->MinSizeEdit->text(), "100 MB");
        dialog->ResetButton->click();
        EXPECT_EQ(dialog->MinSizeEdit->text(), QString());
        EXPECT_EQ(dialog->ExclusionsMemo->toPlainText(), QString());
        dialog->OKButton->click();
    });
    form.MoreCriteria1->trigger();
    EXPECT_TRUE(form.CriteriaSummaryPanel->isHidden());
    EXPECT_FALSE(form.MoreCriteria.isActive());
}

TEST_F(MoreCriteriaTest, BadInputIsNamedInTheDialogAndChangesNothing)
{
    TMoreCriteriaDlg dialog;
    brindle::SearchCriteria start;
    // Differs from a default SearchCriteria, so the comparisons below would notice criteria that
    // were reset as well as ones taken from the bad input.
    start.enterHidden = true;
    dialog.setCriteria(start);
    const struct {
        QLineEdit *edit;
        const char *text;
        const char *message;
    } cases[] = {
        {dialog.MinSizeEdit, "lots", "'lots' is not a size: give a number, optionally followed by KB, MB or GB."},
        {dialog.TimeRows[2].fromEdit, "5/1/2024", "'5/1/2024' is not a day: write it as YYYY-MM-DD."},
        {dialog.TimeRows[0].withinEdit, "a week", "'a week' is not a number of days."},
    };
    for (const auto &c : cases) {
        c.edit->setText(c.text);
        dialog.OKButtonClick();
        EXPECT_EQ(dialog.MessageLabel->text(), c.message);
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(dialog.criteria(), start);
        c.edit->clear();
    }
    dialog.TimeRows[2].fromEdit->setText("2024-05-02");
    dialog.TimeRows[2].toEdit->setText("2024-05-01");
    dialog.OKButtonClick();
    EXPECT_EQ(dialog.MessageLabel->text(), "Last Write between 2024-05-02 and 2024-05-01: the second day is before the first.");
    dialog.TimeRows[2].toEdit->clear();
    // The slash inside makes this a path, and with none at the start it is relative.
    dialog.ExclusionsMemo->setPlainText("backup/old");
    dialog.OKButtonClick();
    EXPECT_EQ(dialog.MessageLabel->text(),
              "'backup/old' is a relative path: exclude a folder name (such as .git) or an absolute path.");
    EXPECT_EQ(dialog.criteria(), start);
    // Every field has a name for screen readers.
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>())
        EXPECT_FALSE(edit->accessibleName().isEmpty());
}

TEST_F(MoreCriteriaTest, CriteriaSurviveAStartAndCloseBesideTheSettings)
{
    brindle::SearchCriteria criteria;
    criteria.minSize = 1;
    // The cast comes before the shift because 5 << 30 (5368709120) does not fit in 32 bits. The
    // value also checks that the settings keep large sizes.
    criteria.maxSize = qint64(5) << 30;
    criteria.times[0].fromDay = int(*platform::fromQDate(QDate(2024, 1, 2)));
    criteria.times[1].olderThanDays = 90;
    // Zero days is a set value and has to come back as such, not as an unset field.
    criteria.times[2].withinDays = 0;
    criteria.exclusions = {".git", "/mnt/backup"};
    criteria.oneFileSystem = true;
    // Non-ASCII letters and a backslash, so the text must survive being written to the registry
    // file and read back.
    criteria.content = {QStringLiteral("Grüße (\\d+)"), true, false, true, true};
    {
        TMainForm first(services());
        first.show();
        first.setMoreCriteria(criteria);
        first.close();
    }
    TMainForm second(services());
    second.show();
    EXPECT_EQ(second.MoreCriteria, criteria);
    EXPECT_FALSE(second.CriteriaSummaryPanel->isHidden());

    // A stored value that does not read costs only itself, with one error box.
    {
        // Just three values are named here. The checks below need the others, such as the largest
        // size and the exclusions, to outlast the commit.
        brindle::SettingsWriter writer;
        writer.beginSection(brindle::CriteriaSection);
        writer.writeText("MinSize", "huge");
        writer.writeText("LastWriteWithin", "x");
        writer.writeText("ContainingText", "(unclosed");
        writer.commit(registryFile());
    }
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    brindle::SettingsReader reader(registryFile(), platform::systemDateLocale(), QDate::currentDate(),
                                   brindle::CriteriaSection);
    const brindle::SearchCriteria read = brindle::readCriteria(reader);
    EXPECT_FALSE(read.minSize);
    EXPECT_FALSE(read.times[2].withinDays);
    EXPECT_EQ(read.maxSize, criteria.maxSize);
    EXPECT_EQ(read.exclusions, criteria.exclusions);
    EXPECT_TRUE(read.content.text.isEmpty());
    // Only the expression is dropped; the Latin-1 flag stored beside it is still read.
    EXPECT_TRUE(read.content.latin1);
    const QString failure = reader.failure().value_or(QString());
    // Each bad value adds its own message ending in its name in parentheses. "(unclosed" has nine
    // characters, so character 10 is just past its end, where the closing parenthesis is missing.
    // The text between that and the name is left unchecked.
    EXPECT_TRUE(failure.startsWith("'huge' is not a size: give a number, optionally followed by KB, MB or GB (MinSize).\n"
                                   "'x' is not a number of days (LastWriteWithin).\n"
                                   "The expression does not compile at character 10"))
        << failure.toStdString();
    EXPECT_TRUE(failure.endsWith("(ContainingText)")) << failure.toStdString();
}

// Many files, so that several batches are searched at once: the rows still come in the walk's
// order, the same as --list prints them, with the line found in the Match column.
TEST_F(MoreCriteriaTest, ContainingTextFindsTheSameRowsAsTheListWithTheMatchingLine)
{
    mkdir("sub");
    for (int i = 0; i < 300; ++i) {
        // Odd numbers go to sub, and each third file holds the address: 0, 3 and so on to 297,
        // which makes the 100 rows expected below.
        const QByteArray name = (i % 2 ? "sub/f" : "f") + QByteArray::number(i) + ".conf";
        writeFile(name, i % 3 == 0 ? "# settings\n  ListenAddress 10.0.0." + QByteArray::number(i) + "  \n" : "# none\n");
    }
    writeFile("skipped.txt", "ListenAddress elsewhere\n");
    // The link points to itself, so opening it fails even for root, who could still open a file
    // without read permission.
    ASSERT_EQ(::symlink("loop.conf", (root() + "/loop.conf").constData()), 0); // cannot be opened
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    TMainForm &form = showForm();
    list(form, root());

    // The text is given in lower case and still has to match ListenAddress, so case is ignored
    // unless asked otherwise.
    const brindle::ListParse parse = brindle::parseListArguments({"--name", "*.conf", "--containing", "listenaddress", root()});
    ASSERT_TRUE(parse.error.isEmpty()) << parse.error.toStdString();
    QByteArray printed, errors;
    // No criterion here depends on the date, so 0 serves as today.
    const int status = brindle::runList(parse.options, {root()}, 0, {[&](const QByteArray &t) { printed += t; },
                                                                      [&](const QByteArray &t) { errors += t; }});
    QList<QByteArray> listed = printed.split('\n');
    listed.removeAll(QByteArray());
    EXPECT_EQ(listed.size(), 100);
    EXPECT_EQ(status, brindle::ListFolderNotRead);
    EXPECT_TRUE(errors.endsWith("Brindle: 1 file could not be read\n")) << errors.toStdString();

    form.setSearch(parse.options.patterns, parse.options.subfolders, parse.options.criteria);
    form.SearchButtonClick();
    EXPECT_EQ(rowsOf(form), listed);
    const int match = int(brindle::ResultColumn::Match);
    EXPECT_FALSE(form.ListView1->isColumnHidden(match));
    const QString first = form.ListView1Items->data(form.ListView1Items->index(0, match)).toString();
    // The line in the file starts with two spaces; the column shows it without them. Which file
    // comes first depends on the walk, so the last number is left open.
    EXPECT_TRUE(first.startsWith(QStringLiteral("ListenAddress 10.0.0."))) << first.toStdString();
    EXPECT_EQ(form.ListView1Items->data(form.ListView1Items->index(0, match), Qt::ToolTipRole).toString(), "Line 2");
    EXPECT_EQ(form.statusText(brindle::StatusPanel::Activity), " 1 file could not be read");

    // A search without text hides the column again.
    form.setSearch("*.txt", true, {});
    form.SearchButtonClick();
    EXPECT_TRUE(form.ListView1->isColumnHidden(match));
    // skipped.txt can be read, so this also checks that the earlier count of unread files is
    // cleared.
    EXPECT_EQ(form.statusText(brindle::StatusPanel::Activity), "");
}

TEST_F(MoreCriteriaTest, AnExpressionThatDoesNotCompileIsNamedInTheDialog)
{
    TMainForm &form = showForm();
    TMoreCriteriaDlg dialog(&form);
    dialog.setCriteria({});
    dialog.ContainingEdit->setText(QStringLiteral("(unclosed"));
    dialog.RegexCheckBox->setChecked(true);
    dialog.OKButtonClick();
    EXPECT_TRUE(dialog.MessageLabel->text().startsWith(QStringLiteral("The expression does not compile")))
        << dialog.MessageLabel->text().toStdString();
    EXPECT_TRUE(dialog.ContainingEdit->hasFocus() || !dialog.isVisible());
    // The expression box is still ticked from the first try, so this OK has to compile the new
    // text and accept it.
    dialog.ContainingEdit->setText(QStringLiteral("^Listen\\s"));
    dialog.CaseCheckBox->setChecked(true);
    dialog.Latin1CheckBox->setChecked(true);
    dialog.OKButtonClick();
    const brindle::ContentCriterion expected{QStringLiteral("^Listen\\s"), true, true, true, false};
    EXPECT_EQ(dialog.criteria().content, expected);
    EXPECT_EQ(brindle::criteriaSummary(dialog.criteria()), QStringLiteral("Also: containing /^Listen\\s/ (case kept)"));
}
