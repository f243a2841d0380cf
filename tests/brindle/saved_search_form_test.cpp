// Searches kept by the window: save, open and run round trips, damaged files, the recent
// searches and the pattern history with their registry keys, Why Not Found, and --list --saved.
#include "form_fixture.h"

#include "brindle/forms/why_not_found_dlg.h"
#include "brindle/logic/result_model.h"
#include "brindle/logic/saved_search.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace {

class SavedSearchFormTest : public FormFixture {
protected:
    // The tree is built so that, with the settings of setUpByHand(), big.jpg and old.png are found
    // and each other file fails for one reason: small.jpg by its size, notes.txt by its name,
    // thumb.jpg by its hidden folder and dep.jpg by the excluded folder.
    SavedSearchFormTest()
    {
        mkdir("photos/.cache");
        mkdir("photos/node_modules");
        mkdir("backup");
        writeFile("photos/big.jpg", QByteArray(6000, 'x'));
        writeFile("photos/small.jpg", "x");
        writeFile("photos/notes.txt", QByteArray(6000, 'x'));
        writeFile("photos/.cache/thumb.jpg", QByteArray(6000, 'x'));
        writeFile("photos/node_modules/dep.jpg", QByteArray(6000, 'x'));
        writeFile("backup/old.png", QByteArray(9000, 'x'));
        // Both dialogs answer with the same path, so what a test saves is what it opens next.
        services().chooseSaveFile = [this](QWidget *, const QString &, const QString &, const QString &) { return m_file; };
        services().chooseOpenFile = [this](QWidget *, const QString &, const QString &) { return m_file; };
    }

    // Sets the page up by hand, as a user would.
    void setUpByHand(TMainForm &form)
    {
        form.addStartFolders({root() + "/photos", root() + "/backup"});
        form.FileSpecComboBox->setText("*.jpg; *.png");
        form.IncludeSubCheckBox->setChecked(true);
        form.FilterColumnComboBox->setCurrentIndex(2);
        form.FilterTypeComboBox->setCurrentIndex(4); // >=
        // The date filter and the 30 days below let the freshly written files through; they are
        // set so that the round trip has values to lose.
        form.FilterDate = *platform::fromQDate(QDate(2000, 1, 1));
        brindle::SearchCriteria criteria;
        criteria.minSize = 5000;
        criteria.exclusions = {"node_modules"};
        // Entry 2 of times is the last write, as the summary text in the first test shows.
        criteria.times[2].withinDays = 30;
        form.setMoreCriteria(criteria);
    }

    // Sorted by bytes, so tests don't depend on the order in which the search finds the rows;
    // /backup comes before /photos although it was added second.
    static QList<QByteArray> rowsOf(TMainForm &form)
    {
        QList<QByteArray> rows;
        for (int row = 0; row < form.ListView1Items->rowCount(); ++row)
            rows << form.ListView1Items->pathAt(row);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Can use root() here because the FormFixture base is fully built before the members of this
    // class.
    QString m_file = QString::fromUtf8(root()) + "/photos.brindle-search";
};

} // namespace

TEST_F(SavedSearchFormTest, SaveOpenAndRunGiveTheRowsOfTheSearchByHand)
{
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    TMainForm &form = showForm();
    setUpByHand(form);
    // Taken before the search runs, as the reference for the page after the file is opened.
    const brindle::SavedSearch byHand = form.currentSearch();
    form.SearchButtonClick();
    const QList<QByteArray> rows = rowsOf(form);
    EXPECT_EQ(rows, QList<QByteArray>({root() + "/backup/old.png", root() + "/photos/big.jpg"}));

    form.SaveSearch1->trigger();
    QFile saved(m_file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\nwritten-within-days=30\n")); // the age stays an age

    // Puts the page back to the defaults first; otherwise the comparison below would pass even if
    // opening the file did nothing.
    form.applySearch(brindle::SavedSearch{});
    form.OpenSearch1->trigger();
    EXPECT_EQ(form.currentSearch(), byHand);
    // The age is shown together with the day it works out to now, while the file holds just the
    // number of days.
    EXPECT_TRUE(form.CriteriaSummaryLabel->text().contains("last write in the last 30 days (from "));
    form.SearchButtonClick();
    EXPECT_EQ(rowsOf(form), rows);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();

#ifdef BRINDLE_EXECUTABLE
    QProcess process;
    // Runs the saved file through the program itself, which must print the same paths as the
    // window's list.
    process.start(BRINDLE_EXECUTABLE, {"--list", "--saved", m_file, "--sort", "name"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The output ends with a line feed, so split() leaves an empty last entry that has to go. The
    // lines are then sorted by bytes, as rowsOf() does, because the order by name may differ.
    QList<QByteArray> listed = process.readAllStandardOutput().split('\n');
    listed.removeAll(QByteArray());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, rows);
    // A saved search together with a pattern of its own is refused with exit code 2 instead of one
    // silently overriding the other.
    process.start(BRINDLE_EXECUTABLE, {"--list", "--saved", m_file, "--name", "*.txt"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 2);
#endif
}

TEST_F(SavedSearchFormTest, ADamagedOrNewerFileChangesNothingOnThePage)
{
    TMainForm &form = showForm();
    setUpByHand(form);
    const brindle::SavedSearch before = form.currentSearch();
    for (const QByteArray &text : {QByteArray("version=1\nfolder=/a\nmin-size=lots\n"), QByteArray("version=7\n")}) {
        writeFile("photos.brindle-search", text);
        // New for each pass, so the count of one box belongs to this file alone.
        platform::ScriptedMessageBoxes boxes(messageBoxes());
        form.OpenSearch1->trigger();
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_TRUE(boxes.texts().first().contains(text.startsWith("version=7") ? "Line 1: this saved search was written by a newer Brindle"
                                                                                : "Line 3: 'lots' is not a size"))
            << boxes.texts().first().toStdString();
        EXPECT_EQ(form.currentSearch(), before);
    }
}

TEST_F(SavedSearchFormTest, RecentSearchesAndHistoryRunAndSurviveAClose)
{
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    TMainForm &form = showForm();
    form.addStartFolders({root() + "/photos"});
    form.FilterTypeComboBox->setCurrentIndex(0);
    // The history ignores case, so "*.JPG" replaces "*.jpg" and two patterns remain. The recent
    // searches tell them apart and keep all three.
    for (const char *pattern : {"*.jpg", "*.txt", "*.JPG"}) {
        form.FileSpecComboBox->setText(pattern);
        form.SearchButtonClick();
    }
    EXPECT_EQ(form.PatternHistory, QStringList({"*.JPG", "*.txt"}));
    EXPECT_EQ(form.FileSpecComboBox->completer()->model()->rowCount(), 2);
    const QList<QAction *> entries = form.RecentSearches1->actions();
    ASSERT_EQ(entries.size(), 5); // three searches, the separator, Clear
    // Newest first, so the second entry is the *.txt search; "&2" makes the digit its keyboard
    // shortcut.
    EXPECT_EQ(entries[1]->text(), "&2 *.txt in " + QString::fromUtf8(root()) + "/photos");

    entries[1]->trigger(); // fills the page and runs it
    EXPECT_EQ(form.FileSpecComboBox->text(), "*.txt");
    EXPECT_EQ(rowsOf(form), QList<QByteArray>{root() + "/photos/notes.txt"});
    // Running an entry moves it to the front, which also puts "*.txt" first in the pattern history
    // checked after ReadIni().
    EXPECT_EQ(form.RecentSearches.first().patterns, "*.txt");

    form.WriteIni();
    QFile registry(registryFile());
    ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
    const QByteArray stored = registry.readAll();
    // Either line ending is accepted, since the test is about the key and its count.
    EXPECT_TRUE(stored.contains("\\PatternHistory]\r\n\"Count\"=\"2\"") || stored.contains("\\PatternHistory]\n\"Count\"=\"2\""))
        << stored.toStdString();
    EXPECT_TRUE(stored.contains("\\RecentSearches]"));

    form.ClearRecentSearches1->trigger();
    // Of the five entries the three searches are gone.
    EXPECT_EQ(form.RecentSearches1->actions().size(), 2);
    EXPECT_FALSE(form.ClearRecentSearches1->isEnabled());
    // Both lists are empty in memory now, so whatever ReadIni() brings back comes from what
    // WriteIni() stored before the clearing.
    form.PatternHistory.clear();
    form.ReadIni();
    EXPECT_EQ(form.PatternHistory, QStringList({"*.txt", "*.JPG"})); // the recent search ran last
    EXPECT_EQ(form.RecentSearches.size(), 3);
    EXPECT_EQ(form.FileSpecComboBox->text(), "*.txt"); // the field itself is not restored from history
}

TEST_F(SavedSearchFormTest, WhyNotFoundAnswersForTheSearchAsNowSet)
{
    TMainForm &form = showForm();
    setUpByHand(form);
    // No search has run: the answers come from the settings on the page.
    EXPECT_EQ(form.explainPath(root() + "/photos/big.jpg"), "It would be found.");
    EXPECT_EQ(form.explainPath(root() + "/photos/.cache/thumb.jpg"),
              "It is in the hidden folder " + QString::fromUtf8(root()) + "/photos/.cache, and \"Enter hidden folders\" is off.");
    EXPECT_EQ(form.explainPath(root() + "/photos/small.jpg"), "It is too small (1 bytes, the least is 5000 bytes).");

    // Must be queued before the trigger below, which doesn't return while the modal dialog is
    // open. The timer fires inside the dialog's own event loop and works it from there.
    QTimer::singleShot(0, [this] {
        auto *dialog = qobject_cast<TWhyNotFoundDlg *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->PathEdit->setText("photos/notes.txt");
        dialog->CheckButton->click();
        // A relative path is turned down before any criterion is looked at, although the file
        // exists under the start folder.
        EXPECT_EQ(dialog->AnswerLabel->text(), "Give the file's full path, starting with /.");
        dialog->PathEdit->setText(QString::fromUtf8(root()) + "/photos/notes.txt");
        dialog->CheckButton->click();
        EXPECT_EQ(dialog->AnswerLabel->text(), "Its name matches no pattern of *.jpg; *.png.");
        // Ends the modal loop; without it trigger() would not return and the test would hang.
        dialog->CloseButton->click();
    });
    form.WhyNotFound1->trigger();
}
